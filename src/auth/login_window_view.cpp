#include "auth/login_window_view.h"

#include <algorithm>
#include <functional>

#include "auth/login_window.h"
#include "ui/qt/bind.h"
#include "ui/qt/qt_dialogs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace mivo::auth {

namespace {

// The status line: the model separates lines with a carriage return.
void bindStatusLine(QLabel* label, ui::Label& control, std::function<void()> shown)
{
    ui::qt::bindCommon(label, control);
    const auto show = [label, &control, shown] {
        QString text = control.caption();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        label->setText(text);
        if (shown)
            shown();
    };
    show();
    ui::qt::follow(label, control, show);
}

// A caption label that names an input: its text without the padding blanks
// the caption carries for alignment, so the buddy's accessible name is
// "Логин:" and not "         Логин:    ".
QLabel* captionLabel(QWidget* parent, ui::Label& control, QWidget* buddy, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    ui::qt::bindCommon(label, control);
    label->setText(control.caption().trimmed());
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QPixmap drawLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size - 4, size - 4);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x2a, 0x5d, 0xa8));
    g.setColorAt(1, QColor(0x12, 0x2e, 0x5c));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.14, size * 0.14);

    // An open book.
    const qreal cx = size / 2.0, top = size * 0.22, bottom = size * 0.58, w = size * 0.34;
    p.setBrush(QColor(0xf4, 0xf1, 0xe6));
    for (int side : {-1, 1}) {
        QPainterPath page;
        page.moveTo(cx, top + size * 0.04);
        page.cubicTo(cx + side * w * 0.4, top - size * 0.03, cx + side * w * 0.8, top - size * 0.02, cx + side * w,
                     top);
        page.lineTo(cx + side * w, bottom);
        page.cubicTo(cx + side * w * 0.8, bottom - size * 0.02, cx + side * w * 0.4, bottom - size * 0.03, cx,
                     bottom + size * 0.04);
        page.closeSubpath();
        p.drawPath(page);
    }
    p.setPen(QPen(QColor(0x12, 0x2e, 0x5c), size * 0.015));
    p.drawLine(QPointF(cx, top + size * 0.04), QPointF(cx, bottom + size * 0.04));

    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.22));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, size * 0.64, size, size * 0.3), Qt::AlignCenter, QStringLiteral("QOR"));
    return pixmap;
}

QPixmap drawKey(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold(0xc8, 0x96, 0x2a);
    p.setPen(QPen(gold.darker(130), size * 0.03));
    p.setBrush(gold);
    const qreal ring = size * 0.36;
    p.drawEllipse(QRectF(size * 0.08, size * 0.08, ring, ring));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.17, size * 0.17, ring * 0.45, ring * 0.45));
    p.setPen(QPen(gold, size * 0.09, Qt::SolidLine, Qt::RoundCap));
    const QPointF from(size * 0.38, size * 0.38), to(size * 0.9, size * 0.9);
    p.drawLine(from, to);
    p.drawLine(QPointF(size * 0.72, size * 0.72), QPointF(size * 0.84, size * 0.6));
    p.drawLine(QPointF(size * 0.6, size * 0.6), QPointF(size * 0.7, size * 0.5));
    return pixmap;
}

QPushButton* button(QWidget* parent, ui::Button& control, ui::Dialogs& dialogs)
{
    auto* b = new QPushButton(parent);
    // A focused button never presses itself on Enter; the window's default
    // button ("Вход") is set apart.
    b->setAutoDefault(false);
    b->setDefault(false);
    ui::qt::bind(b, control, dialogs);
    return b;
}

// A text box of the window; a character it refuses as it arrives is
// explained in the status line, where every message of the window goes.
QLineEdit* edit(QWidget* parent, ui::TextEdit& control, ui::Dialogs& dialogs, ui::Label& status)
{
    auto* e = new QLineEdit(parent);
    ui::qt::bind(e, control, dialogs);
    ui::qt::onRefusedCharacter(e, [&status](const QString& message) { status.setCaption(message); });
    return e;
}

} // namespace

LoginWindowView::LoginWindowView(TForm7& form, ui::Dialogs& dialogs, QWidget* parent) : QDialog(parent), m_form(form)
{
    setObjectName(form.name());
    setWindowTitle(form.caption());
    // The title bar has only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    // --- upper part: 492 x 224 ----------------------------------------
    auto* logo = new QLabel(this);
    ui::qt::bindCommon(logo, form.cxImage1);
    logo->setPixmap(drawLogo(96));
    logo->setGeometry(16, 26, 96, 96);

    auto* title = new QLabel(this);
    ui::qt::bind(title, form.cxLabel6);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(30);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #1d3f73;"));
    title->setGeometry(128, 20, 348, 40);

    m_version = new QLabel(this);
    ui::qt::bind(m_version, form.Label1);
    m_version->setGeometry(8, 4, 476, 18);
    ui::qt::follow(m_version, form.Label1, [this] { placeVersionLine(); });

    auto* login = edit(this, form.Login_Edit, dialogs, form.RzLabel1);
    login->setGeometry(236, 66, 236, 24);
    captionLabel(this, form.cxLabel1, login, Qt::AlignRight)->setGeometry(128, 66, 100, 24);

    auto* password = edit(this, form.Password_Edit, dialogs, form.RzLabel1);
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(236, 96, 236, 24);
    captionLabel(this, form.cxLabel2, password, Qt::AlignRight)->setGeometry(128, 96, 100, 24);

    auto* signIn = button(this, form.SpeedButton2, dialogs);
    signIn->setGeometry(236, 128, 114, 28);
    auto* cancel = button(this, form.SpeedButton1, dialogs);
    cancel->setGeometry(358, 128, 114, 28);
    auto* more = button(this, form.SpeedButton3, dialogs);
    more->setGeometry(8, 128, 120, 28);

    auto* status = new QLabel(this);
    m_status = status;
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    status->setStyleSheet(QStringLiteral("color: #a01010;"));
    // Room for three lines: the longest message wraps on large fonts.
    status->setGeometry(4, 160, 484, kStatusHeight);
    bindStatusLine(status, form.RzLabel1, [this] { fitStatus(); });

    // --- password-change area, below the upper part ---------------------
    m_changeArea = new QWidget(this);
    m_changeArea->setObjectName(QStringLiteral("changePasswordArea"));
    m_changeArea->setGeometry(0, 204, kClientWidth, 140);
    m_status->raise();

    auto* heading = new QLabel(m_changeArea);
    ui::qt::bindCommon(heading, form.cxLabel5);
    heading->setText(form.cxLabel5.caption().trimmed());
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(8, 6, 476, 22);

    auto* key = new QLabel(m_changeArea);
    ui::qt::bindCommon(key, form.cxImage2);
    key->setPixmap(drawKey(64));
    key->setGeometry(32, 36, 64, 64);

    auto* newPassword = edit(m_changeArea, form.Edit1, dialogs, form.RzLabel1);
    newPassword->setGeometry(236, 40, 236, 24);
    captionLabel(m_changeArea, form.cxLabel3, newPassword, Qt::AlignRight)->setGeometry(108, 40, 120, 24);

    auto* confirmation = edit(m_changeArea, form.Edit2, dialogs, form.RzLabel1);
    confirmation->setGeometry(236, 72, 236, 24);
    captionLabel(m_changeArea, form.cxLabel4, confirmation, Qt::AlignRight)->setGeometry(108, 72, 120, 24);

    // --- status bar: one text panel --------------------------------------
    m_statusBar = new QStatusBar(this);
    ui::qt::bindCommon(m_statusBar, form.dxStatusBar1);
    m_statusBar->setSizeGripEnabled(false);
    auto* panel = new QLabel(m_statusBar);
    ui::qt::bind(panel, form.dxStatusBar1);
    panel->setObjectName(QString());
    m_statusBar->addWidget(panel, 1);

    // Enter in the login and password boxes signs in through their key
    // filter; in the new password and its confirmation it presses "Вход",
    // the default button, which then changes the password.
    signIn->setDefault(true);

    // Tab follows the screen: the boxes, the row of buttons from the left,
    // then the password-change area under them.
    QWidget* const order[] = {login, password, more, signIn, cancel, newPassword, confirmation};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    login->setFocus();

    form.onHeightChanged = [this] { applyHeight(); };
    form.onCaptionChanged = [this] { setWindowTitle(m_form.caption()); };
    applyHeight();
    placeVersionLine();
}

LoginWindowView::~LoginWindowView()
{
    m_form.onHeightChanged = nullptr;
    m_form.onCaptionChanged = nullptr;
}

void LoginWindowView::fitStatus()
{
    if (!m_status || !m_changeArea)
        return;
    const int needed = m_status->text().isEmpty() ? 0 : m_status->heightForWidth(m_status->width());
    const int extra = std::max(0, needed - kStatusHeight);
    if (extra == m_statusExtra)
        return;
    m_statusExtra = extra;
    applyHeight();
}

void LoginWindowView::applyHeight()
{
    const int windowHeight = m_form.height() > 0 ? m_form.height() : TForm7::kNormalHeight;
    const bool changing = windowHeight > TForm7::kNormalHeight;
    // The status line grows down over what the normal height leaves empty;
    // with the password-change area shown, the area moves down instead.
    const int extra = m_statusExtra;
    m_status->resize(m_status->width(), kStatusHeight + extra);
    m_changeArea->move(0, 204 + extra);
    const int clientHeight = windowHeight - kNonClientHeight + extra;
    setFixedSize(kClientWidth, clientHeight);
    m_changeArea->setVisible(changing);
    const int barHeight = 20;
    m_statusBar->setGeometry(0, clientHeight - barHeight, kClientWidth, barHeight);
    m_statusBar->raise();
}

void LoginWindowView::placeVersionLine()
{
    const int left = m_form.Label1.left() >= 0 ? m_form.Label1.left() : 8;
    if (m_version->x() != left)
        m_version->move(left, m_version->y());
}

void LoginWindowView::keyPressEvent(QKeyEvent* event)
{
    // Only "Отмена" and the close box end the program; Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindowView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!parentWidget()) {
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
}

QWidget* LoginWindowKind::view(TForm7& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new LoginWindowView(form, dialogs, parent);
}

} // namespace mivo::auth
