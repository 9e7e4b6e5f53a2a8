#include "main/main_window_view.h"

#include "main/main_window.h"
#include "ui/qt/bind.h"
#include "ui/qt/form_lifecycle.h"
#include "ui/qt/qt_dialogs.h"

#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>

namespace mivo::mainwin {

namespace {

constexpr int kPanelWidth = 233;
constexpr int kPanelMinimum = 40;

// A splitter whose grip collapses the left panel on a click (a press and
// release without dragging) and brings it back on the next.
class CollapsingHandle : public QSplitterHandle {
public:
    CollapsingHandle(Qt::Orientation o, QSplitter* parent, std::function<void()> onClick)
        : QSplitterHandle(o, parent), m_onClick(std::move(onClick))
    { }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        m_pressPos = e->globalPosition().toPoint();
        m_dragged = false;
        QSplitterHandle::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if ((e->globalPosition().toPoint() - m_pressPos).manhattanLength() > 3)
            m_dragged = true;
        QSplitterHandle::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QSplitterHandle::mouseReleaseEvent(e);
        if (!m_dragged && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    QPoint m_pressPos;
    bool m_dragged = false;
};

class Splitter : public QSplitter {
public:
    Splitter(std::function<void()> onClick, QWidget* parent)
        : QSplitter(Qt::Horizontal, parent), m_onClick(std::move(onClick))
    { }

protected:
    QSplitterHandle* createHandle() override { return new CollapsingHandle(orientation(), this, m_onClick); }

private:
    std::function<void()> m_onClick;
};

QAbstractButton* commandButton(ui::Button& control, ui::Dialogs& dialogs, int height, const QString& colour,
                               const QString& picture, QWidget* parent)
{
    QAbstractButton* b = ui::qt::makeWrappingButton(control, dialogs, parent, picture);
    b->setFixedSize(192, height);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 8pt; } QLabel:disabled { color: #8a8a8a; }").arg(colour));
    return b;
}

} // namespace

MainWindowView::MainWindowView(TForm4& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_form(form), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(form.caption());
    form.onCaptionChanged = [this] { setWindowTitle(m_form.caption()); };

    m_splitter = new Splitter([this] { toggleLeftPanel(); }, this);
    m_splitter->setObjectName(QStringLiteral("cxSplitter1"));
    m_splitter->setChildrenCollapsible(false);

    m_left = new QWidget(m_splitter);
    m_left->setObjectName(QStringLiteral("cxGroupBox2"));
    m_left->setMinimumWidth(kPanelMinimum);
    auto* lay = new QVBoxLayout(m_left);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setSpacing(8);

    auto* name = new QLabel(m_left);
    ui::qt::bind(name, form.RzPanel1);
    name->setFixedHeight(36);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setAutoFillBackground(true);
    name->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border: 1px solid #b8c4d0; }"));
    lay->addWidget(name);

    const auto add = [&](ui::Button& b, int height, const char* colour, const char* picture) {
        lay->addWidget(
            commandButton(b, dialogs, height, QString::fromLatin1(colour), QString::fromLatin1(picture), m_left), 0,
            Qt::AlignHCenter);
    };
    // The work windows' buttons, in the order their kinds are registered.
    for (ui::Button* b : form.workWindows().buttons())
        lay->addWidget(commandButton(*b, dialogs, 70, QStringLiteral("black"), form.workWindows().picture(*b), m_left),
                       0, Qt::AlignHCenter);
    add(form.RzBitBtn4, 70, "navy", ":/icons/report_plan.png");
    add(form.RzBitBtn6, 70, "maroon", ":/icons/report_department.png");
    add(form.RzBitBtn7, 70, "maroon", ":/icons/report_teacher.png");
    add(form.RzBitBtn5, 29, "navy", "");
    lay->addStretch(1);
    auto* bottom = new QWidget(m_left);
    bottom->setObjectName(QStringLiteral("Panel1"));
    bottom->setFixedHeight(41);
    lay->addWidget(bottom);
    auto* close = new QPushButton(m_left);
    ui::qt::bind(close, form.RzBitBtn1, dialogs);
    close->setIcon(QIcon(QStringLiteral(":/icons/close.png")));
    close->setCursor(Qt::PointingHandCursor);
    close->setMinimumHeight(30);
    lay->addWidget(close);

    m_mdi = new QMdiArea(m_splitter);
    m_mdi->setObjectName(QStringLiteral("MdiClient"));
    // The client area scrolls: a large child window must not squeeze the
    // left panel (the splitter would otherwise honour the child's size).
    m_mdi->setMinimumSize(200, 200);
    m_splitter->addWidget(m_left);
    m_splitter->addWidget(m_mdi);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kPanelWidth, 1000});
    setCentralWidget(m_splitter);

    form.onCloseRequested = [this] { QMainWindow::close(); };
    form.setWorkWindowHost(this);
}

MainWindowView::~MainWindowView()
{
    m_form.setWorkWindowHost(nullptr);
    m_form.onCloseRequested = nullptr;
    m_form.onCaptionChanged = nullptr;
}

namespace {

QMdiSubWindow* subWindowOf(QMdiArea* area, ui::Form& form)
{
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->property("mivoForm").value<void*>() == &form)
            return w;
    return nullptr;
}

} // namespace

void MainWindowView::showChild(ui::Form& form)
{
    QWidget* view = m_dialogs.createView(form, nullptr);
    ui::qt::attachLifecycle(view, form, m_dialogs);
    // The title comes after the window is laid out and shown: the frame
    // fits (elides) its title again at every step of the showing, and a
    // long caption made that a fifth of opening a window.
    view->setWindowTitle(QString());
    QMdiSubWindow* sub = m_mdi->addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setProperty("mivoForm", QVariant::fromValue<void*>(&form));
    sub->setObjectName(form.name());
    QPointer<QMdiSubWindow> guard(sub);
    form.onCaptionChanged = [guard, &form] {
        if (guard)
            guard->setWindowTitle(form.caption());
    };
    form.onCloseRequested = [guard] {
        if (guard)
            guard->close();
    };
    // The screen model goes after its view: a widget reports its destruction
    // before its children are deleted, so the model is released from the
    // event loop, once the whole view is gone.
    connect(sub, &QObject::destroyed, this, [this, &form] {
        QMetaObject::invokeMethod(
            this, [this, &form] { m_form.workWindows().closed(form); }, Qt::QueuedConnection);
    });
    // A work window needs the room: it opens filling the client area (the
    // user may restore it to a smaller size).
    sub->showMaximized();
    sub->setWindowTitle(form.caption());
    view->setWindowTitle(form.caption());
    view->setFocus();
}

void MainWindowView::activate(ui::Form& form)
{
    if (QMdiSubWindow* sub = subWindowOf(m_mdi, form)) {
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        sub->setFocus();
    }
}

void MainWindowView::maximize(ui::Form& form)
{
    if (QMdiSubWindow* sub = subWindowOf(m_mdi, form)) {
        sub->showMaximized();
        m_mdi->setActiveSubWindow(sub);
    }
}

void MainWindowView::toggleLeftPanel()
{
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes[0] + sizes[1];
    if (sizes[0] > kPanelMinimum) {
        m_restoreWidth = sizes[0];
        sizes[0] = kPanelMinimum;
    } else {
        sizes[0] = m_restoreWidth > kPanelMinimum ? m_restoreWidth : kPanelWidth;
    }
    sizes[1] = total - sizes[0];
    m_splitter->setSizes(sizes);
}

void MainWindowView::showEvent(QShowEvent* event)
{
    // The lifecycle has run FormShow before this.
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    emit firstShown();
}

} // namespace mivo::mainwin
