// What a screen reader (or a test driving the program through the
// accessibility bus) finds in the real windows: every drop-down, text field,
// list and grid is named by its caption or its description and never by the
// value it shows; check-list items tell whether they are checked;
// read-only fields say so; the figures of the plan and students' panels are
// named by what they count and carry the figure; a grid's footer names its
// cells.

#include "app/startup_view.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "demo/demo_facts.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/screen_helpers.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/grid_footer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using namespace Qt::StringLiterals;

namespace {

using Names = QMap<QString, QString>; // objectName -> accessible name

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The caption label whose buddy the widget is, if any.
QLabel* buddyOf(QWidget* widget)
{
    if (!widget->parentWidget())
        return nullptr;
    for (QLabel* l : widget->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == widget)
            return l;
    return nullptr;
}

// The faults of a window's tree, as readable lines: a drop-down, field, list
// or grid without a name, or named by its value; a drop-down or field with a
// caption but another name; a read-only field not reported read-only (or an
// editable one reported so); a check-list item whose reported check mark
// differs from the one shown; a footer cell without its column's name.
QStringList treeFaults(QWidget* root)
{
    QStringList faults;
    const auto named = [&faults](QWidget* w, const QString& value) {
        const QString name = accessibleName(w);
        const QString what = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        if (name.trimmed().isEmpty()) {
            faults << what + u" has no name"_s;
            return;
        }
        if (!value.isEmpty() && name == value)
            faults << what + u" is named by its value «"_s + value + u'»';
        if (QLabel* caption = buddyOf(w); caption && name != caption->text().remove(u'&'))
            faults << what + u" is named «"_s + name + u"», its caption reads «"_s + caption->text() + u'»';
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(u"qt_"_s))
            continue;
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            named(combo, combo->currentText());
            QAccessibleInterface* iface = accessible(combo);
            if (iface->text(QAccessible::Value) != combo->currentText())
                faults << u"QComboBox "_s + combo->objectName() + u" reports the value «"_s
                        + iface->text(QAccessible::Value) + u"», shows «"_s + combo->currentText() + u'»';
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            named(edit, edit->text());
            if (accessible(edit)->state().readOnly != edit->isReadOnly())
                faults << u"QLineEdit "_s + edit->objectName()
                        + (edit->isReadOnly() ? u" is read-only, not reported so"_s : u" is reported read-only"_s);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            named(list, QString());
            QAccessibleInterface* iface = accessible(list);
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                QAccessibleInterface* child = iface->child(i);
                if (!child || child->text(QAccessible::Name) != item->text()) {
                    faults << list->objectName() + u" item "_s + QString::number(i) + u" not reported"_s;
                    continue;
                }
                // An item shows a check box when it has a check state.
                const bool checkable = item->data(Qt::CheckStateRole).isValid();
                if (child->state().checkable != checkable
                    || (checkable && child->state().checked != (item->checkState() == Qt::Checked)))
                    faults << list->objectName() + u" item «"_s + item->text() + u"» reports another check mark"_s;
            }
        } else if (auto* grid = qobject_cast<ui::qt::DataGrid*>(w)) {
            named(grid, QString());
            ui::qt::FooterStrip* footer = grid->footer();
            if (!footer || footer->isHidden())
                continue;
            QAccessibleInterface* row = accessible(footer);
            if (row->text(QAccessible::Name).isEmpty())
                faults << grid->objectName() + u" footer has no name"_s;
            QStringList cells;
            for (int i = 0; i < row->childCount(); ++i) {
                const QString cell = row->child(i)->text(QAccessible::Name);
                cells << cell;
                if (!cell.endsWith(u": "_s + row->child(i)->text(QAccessible::Value)) || cell.startsWith(u':'))
                    faults << grid->objectName() + u" footer cell «"_s + cell + u"» lacks its column's title"_s;
            }
            if (row->text(QAccessible::Description) != cells.join(u"; "_s))
                faults << grid->objectName() + u" footer describes itself as «"_s
                        + row->text(QAccessible::Description) + u'»';
        }
    }
    return faults;
}

// The named widgets whose accessible name is not the expected one.
QStringList nameFaults(QWidget* root, const Names& expected)
{
    QStringList faults;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QWidget* w = root->findChild<QWidget*>(it.key());
        if (!w) {
            faults << it.key() + u" not found"_s;
            continue;
        }
        const QString name = accessibleName(w);
        if (name != it.value())
            faults << it.key() + u" is named «"_s + name + u"», not «"_s + it.value() + u'»';
    }
    return faults;
}

// Figure labels whose description is not the figure they show, or that
// show nothing.
QStringList figureFaults(QWidget* root, const Names& figures)
{
    QStringList faults;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        auto* l = root->findChild<QLabel*>(it.key());
        if (!l)
            continue; // nameFaults reports it
        const QString description = accessible(l)->text(QAccessible::Description);
        if (l->text().isEmpty() || description != l->text())
            faults << it.key() + u" shows «"_s + l->text() + u"», describes «"_s + description + u'»';
    }
    return faults;
}

// The read-only state reported for each of these fields.
QStringList readOnlyFaults(QWidget* root, const QMap<QString, bool>& fields)
{
    QStringList faults;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        auto* edit = root->findChild<QLineEdit*>(it.key());
        if (!edit) {
            faults << it.key() + u" not found"_s;
            continue;
        }
        if (accessible(edit)->state().readOnly != it.value())
            faults << it.key() + (it.value() ? u" not reported read-only"_s : u" reported read-only"_s);
    }
    return faults;
}

Names planFigures(const QString& students)
{
    return {{u"RzLabel14"_s, u"Часы по учебному плану: лекции"_s},
            {u"RzLabel16"_s, u"Часы по учебному плану: практические занятия"_s},
            {u"RzLabel17"_s, u"Часы по учебному плану: самостоятельная работа"_s},
            {u"RzLabel18"_s, u"Часы по учебному плану: всего"_s},
            {u"RzLabel24"_s, students + u": бюджетников"_s},
            {u"RzLabel25"_s, students + u": контрактников"_s},
            {u"RzLabel26"_s, students + u": всего"_s}};
}

void chooseAll(QWidget* window, std::initializer_list<std::pair<const char*, int>> choices)
{
    for (const auto& [box, key] : choices)
        test::chooseKey(test::child<QComboBox>(window, box), key);
    QCoreApplication::processEvents();
}

// The distribution window down to a group with rows.
void chooseDistribution(QWidget* window)
{
    chooseAll(window, {{"DBLookupComboboxEh3", kSpringHalfYear},
                       {"DBLookupComboboxEh4", kSemester6},
                       {"DBLookupComboboxEh6", kPropaedeutics}});
}

// The elective window down to Смирнова's stream 1 (two rows).
void chooseElective(QWidget* window)
{
    chooseAll(window, {{"DBLookupComboboxEh3", 1},
                       {"DBLookupComboboxEh4", 9},
                       {"DBLookupComboboxEh5", 4},
                       {"DBLookupComboboxEh9", 4},
                       {"DBLookupComboboxEh6", 107},
                       {"DBLookupComboboxEh8", 2},
                       {"DBLookupComboboxEh7", 1}});
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // The work windows with everything chosen, so every drop-down shows an
    // entry and the panels show figures.
    void workWindows_data()
    {
        QTest::addColumn<bool>("elective");
        QTest::addColumn<Names>("names");
        QTest::addColumn<Names>("figures");

        Names distribution {{u"DBLookupComboboxEh1"_s, u"Кафедра:"_s},
                            {u"DBLookupComboboxEh2"_s, u"Учебный год:"_s},
                            {u"DBLookupComboboxEh3"_s, u"Полугодие:"_s},
                            {u"DBLookupComboboxEh4"_s, u"Семестр:"_s},
                            {u"DBLookupComboboxEh5"_s, u"Структурное подразделение:"_s},
                            {u"DBLookupComboboxEh6"_s, u"Дисциплина:"_s},
                            {u"DBLookupComboboxEh7"_s, u"Список групп:"_s},
                            {u"DBGridEh1"_s, u"Нагрузка преподавателей по выбранной дисциплине и группе"_s},
                            {u"footer"_s, u"Итоги"_s}};
        Names distributionFigures = planFigures(u"Действующих студентов"_s);
        distributionFigures.insert({{u"RzLabel30"_s, u"Плановых студентов: бюджетников"_s},
                                    {u"RzLabel31"_s, u"Плановых студентов: контрактников"_s},
                                    {u"RzLabel32"_s, u"Плановых студентов: всего"_s}});
        QTest::newRow("distribution") << false << distribution << distributionFigures;

        Names elective {{u"DBLookupComboboxEh1"_s, u"Кафедра:"_s},
                        {u"DBLookupComboboxEh2"_s, u"Учебный год:"_s},
                        {u"DBLookupComboboxEh3"_s, u"Полугодие:"_s},
                        {u"DBLookupComboboxEh4"_s, u"Семестр:"_s},
                        {u"DBLookupComboboxEh5"_s, u"Структурное подразделение:"_s},
                        {u"DBLookupComboboxEh9"_s, u"Специальность:"_s},
                        {u"DBLookupComboboxEh6"_s, u"Дисциплина:"_s},
                        {u"DBLookupComboboxEh8"_s, u"Преподаватель:"_s},
                        {u"DBLookupComboboxEh7"_s, u"Поток"_s},
                        {u"DBGridEh1"_s, u"Нагрузка по дисциплине по выбору для выбранного потока"_s},
                        {u"footer"_s, u"Итоги"_s}};
        QTest::newRow("elective") << true << elective << planFigures(u"За регистрированных студентов"_s);
    }
    void workWindows()
    {
        QFETCH(bool, elective);
        QFETCH(Names, names);
        QFETCH(Names, figures);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = elective ? test::openElectiveOnScreen(program, &waits)
                                      : test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        elective ? chooseElective(sub) : chooseDistribution(sub);
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QVERIFY(grid->model()->rowCount() > 0);

        const QStringList tree = treeFaults(sub);
        QVERIFY2(tree.isEmpty(), qPrintable(tree.join(u"\n"_s)));
        const QStringList wrongNames = nameFaults(sub, names) + nameFaults(sub, figures);
        QVERIFY2(wrongNames.isEmpty(), qPrintable(wrongNames.join(u"\n"_s)));
        const QStringList wrongFigures = figureFaults(sub, figures);
        QVERIFY2(wrongFigures.isEmpty(), qPrintable(wrongFigures.join(u"\n"_s)));

        // The footer shows sums under the hour columns, and a reader finds
        // each under its column's title.
        QAccessibleInterface* footer = accessible(grid->footer());
        QVERIFY(footer->childCount() > 0);
        bool hoursFound = false;
        for (int i = 0; i < footer->childCount(); ++i)
            hoursFound = hoursFound || footer->child(i)->text(QAccessible::Name).startsWith(u"Лекции: "_s);
        QVERIFY2(hoursFound, qPrintable(footer->text(QAccessible::Description)));

        // A figure that changes is read anew: in the distribution window
        // another half-year empties the panels, and the description with them.
        if (!elective) {
            auto* lectures = test::child<QLabel>(sub, "RzLabel14");
            const QString shown = lectures->text();
            test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh3"), kAutumnHalfYear);
            QCoreApplication::processEvents();
            QVERIFY2(lectures->text() != shown, qPrintable(shown + u" / "_s + lectures->text()));
            QCOMPARE(accessible(lectures)->text(QAccessible::Description), lectures->text());
            QCOMPARE(accessibleName(lectures), u"Часы по учебному плану: лекции"_s);
        }
        // The half-year box is still named by its caption, now with another entry.
        QCOMPARE(accessibleName(test::child<QComboBox>(sub, "DBLookupComboboxEh3")), u"Полугодие:"_s);
    }

    void overviewWindow()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openOverviewOnScreen(program, &waits);
        QVERIFY(sub);
        test::chooseKey(test::child<QComboBox>(sub, "halfYear"), kSpringHalfYear);
        QCoreApplication::processEvents();
        const QStringList tree = treeFaults(sub);
        QVERIFY2(tree.isEmpty(), qPrintable(tree.join(u"\n"_s)));
        const QStringList wrongNames = nameFaults(
            sub, {{u"department"_s, u"Кафедра:"_s},
                  {u"year"_s, u"Учебный год:"_s},
                  {u"halfYear"_s, u"Полугодие:"_s},
                  {u"semester"_s, u"Семестр:"_s},
                  {u"rowsGrid"_s, u"Часы учебного плана и распределённые часы по дисциплинам и группам"_s},
                  {u"teachersGrid"_s, u"Нагрузка преподавателей кафедры за учебный год"_s}});
        QVERIFY2(wrongNames.isEmpty(), qPrintable(wrongNames.join(u"\n"_s)));
    }

    // The sign-in window: its two fields are named by their captions
    // without the padding blanks, and neither is read-only.
    void loginWindow()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QStringList faults;
        bool seen = false;
        test::whenModal(&waits, u"Form7"_s, [&](QWidget* login) {
            seen = true;
            QTest::keyClicks(test::child<QLineEdit>(login, "Login_Edit"), u"demo"_s);
            faults << treeFaults(login)
                   << nameFaults(login, {{u"Login_Edit"_s, u"Логин:"_s}, {u"Password_Edit"_s, u"Пароль:"_s}})
                   << readOnlyFaults(login, {{u"Login_Edit"_s, false}, {u"Password_Edit"_s, false}});
            login->close();
        });
        QVERIFY(!program.createMainWindow());
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // The dialogs of the distribution window, each opened as a user opens
    // it (a button or the grid's menu).
    void distributionDialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QMap<QString, bool>>("readOnly");
        QTest::newRow("examiners") << u"Form8"_s << u"RzBitBtn1"_s
                                   << Names {{u"DBGridEh1"_s, u"Экзаменаторы дисциплины"_s}} << QMap<QString, bool> {};
        QTest::newRow("add group") << u"Form9"_s << u"RzBitBtn6"_s
                                   << Names {{u"CheckListBox1"_s, u"Группы, в которые можно скопировать запись"_s},
                                             {u"ListBox1"_s, u"Группы преподавателя по дисциплине"_s}}
                                   << QMap<QString, bool> {};
        QTest::newRow("change lecture hours")
            << u"Form6"_s << u"N1"_s
            << Names {{u"CheckListBox1"_s, u"Группы потока с текущими лекционными часами"_s},
                      {u"RzEdit1"_s, u"Текущие лекционные часы:"_s},
                      {u"RzEdit2"_s, u"Новые лекционные часы:"_s}}
            << QMap<QString, bool> {{u"RzEdit1"_s, true}, {u"RzEdit2"_s, false}};
        QTest::newRow("add groups to the stream")
            << u"Form5"_s << u"N2"_s
            << Names {{u"CheckListBox1"_s, u"Группы, которые можно добавить в поток"_s}, {u"ListBox1"_s, u"Группы"_s}}
            << QMap<QString, bool> {};
    }
    void distributionDialogs()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, command);
        QFETCH(Names, names);
        using ReadOnly = QMap<QString, bool>;
        QFETCH(ReadOnly, readOnly);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        // Наумов's lecture row in group 10: the dialogs offer Л-403.
        chooseAll(sub, {{"DBLookupComboboxEh3", kAutumnHalfYear},
                        {"DBLookupComboboxEh5", kFaculty1},
                        {"DBLookupComboboxEh6", kExamWithoutMarks},
                        {"DBLookupComboboxEh7", 10}});
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QVERIFY(app::DM->ADOQ_MIVO.locate(u"id_teacher"_s, 3));
        QCoreApplication::processEvents();
        QVERIFY(grid->currentIndex().isValid());

        QStringList faults;
        bool seen = false;
        test::whenModal(&waits, dialog, [&](QWidget* w) {
            seen = true;
            QCoreApplication::processEvents();
            faults << treeFaults(w) << nameFaults(w, names) << readOnlyFaults(w, readOnly);
            // A check list's items are check boxes for a reader, and their
            // marks follow "all" both ways.
            if (auto* list = w->findChild<QListWidget*>(u"CheckListBox1"_s)) {
                QAccessibleInterface* iface = accessible(list);
                if (list->count() == 0)
                    faults << u"CheckListBox1 is empty"_s;
                for (int i = 0; i < iface->childCount(); ++i)
                    if (!iface->child(i)->state().checkable)
                        faults << u"item "_s + QString::number(i) + u" is not checkable"_s;
                auto* all = w->findChild<QCheckBox*>(u"CheckBox1"_s);
                for (bool on : {true, false}) {
                    if (!all)
                        break;
                    if (all->isChecked() != on)
                        all->click();
                    for (int i = 0; i < iface->childCount(); ++i)
                        if (iface->child(i)->state().checked != on)
                            faults << u"after «all» "_s + (on ? u"on"_s : u"off"_s) + u", item "_s
                                    + QString::number(i) + u" reports another mark"_s;
                }
            }
            w->close();
        });
        if (command.startsWith(u'N')) {
            const std::unique_ptr<QMenu> menu(
                grid->createCellMenu(grid->model()->index(grid->currentIndex().row(), 1)));
            QAction* action = menu ? menu->findChild<QAction*>(command) : nullptr;
            QVERIFY(action);
            action->trigger();
        } else {
            QTest::mouseClick(test::child<QAbstractButton>(sub, command.toLatin1().constData()), Qt::LeftButton);
        }
        QVERIFY2(seen, "the dialog did not appear");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // The stream window and its two dialogs, opened from the elective window
    // with a stream chosen.
    void streamWindows_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QMap<QString, bool>>("readOnly");
        QTest::newRow("stream window")
            << u"Form12"_s << QString()
            << Names {{u"cxTextEdit1"_s, u"Кафедра:"_s},
                      {u"cxTextEdit7"_s, u"Преподаватель:"_s},
                      {u"DBLookupComboboxEh1"_s, u"Выберите поток:"_s},
                      {u"DBEditEh1"_s, u"Вид занятий:"_s},
                      {u"DBEditEh2"_s, u"Название потока:"_s},
                      {u"DBGridEh1"_s, u"Плановое количество студентов на потоке по факультетам"_s}}
            << QMap<QString, bool> {{u"cxTextEdit1"_s, true}, {u"cxTextEdit2"_s, true}, {u"cxTextEdit3"_s, true},
                                    {u"cxTextEdit4"_s, true}, {u"cxTextEdit5"_s, true}, {u"cxTextEdit6"_s, true},
                                    {u"cxTextEdit7"_s, true}, {u"DBEditEh1"_s, true},   {u"DBEditEh2"_s, true}};
        QTest::newRow("add stream") << u"Form13"_s << u"RzBitBtn1"_s
                                    << Names {{u"RzNumericEdit1"_s, u"Номер потока:"_s},
                                              {u"DBLookupComboboxEh1"_s, u"Вид занятий:"_s},
                                              {u"Edit2"_s, u"Название потока:"_s}}
                                    << QMap<QString, bool> {{u"RzNumericEdit1"_s, true}, {u"Edit2"_s, false}};
        QTest::newRow("edit stream") << u"Form14"_s << u"RzBitBtn2"_s
                                     << Names {{u"RzNumericEdit1"_s, u"Номер потока:"_s},
                                               {u"DBLookupComboboxEh1"_s, u"Вид занятий:"_s},
                                               {u"DBEditEh1"_s, u"Название потока:"_s}}
                                     << QMap<QString, bool> {{u"RzNumericEdit1"_s, true}, {u"DBEditEh1"_s, false}};
    }
    void streamWindows()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, command);
        QFETCH(Names, names);
        using ReadOnly = QMap<QString, bool>;
        QFETCH(ReadOnly, readOnly);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openElectiveOnScreen(program, &waits);
        QVERIFY(sub);
        chooseElective(sub);

        QStringList faults;
        bool seen = false;
        test::whenModal(&waits, dialog, [&](QWidget* w) {
            seen = true;
            QCoreApplication::processEvents();
            faults << treeFaults(w) << nameFaults(w, names) << readOnlyFaults(w, readOnly);
            w->close();
        });
        if (!command.isEmpty())
            test::whenModal(&waits, u"Form12"_s, [command](QWidget* streams) {
                QTest::mouseClick(test::child<QAbstractButton>(streams, command.toLatin1().constData()),
                                  Qt::LeftButton);
                streams->close();
            });
        QTest::mouseClick(test::child<QAbstractButton>(sub, "RzBitBtn6"), Qt::LeftButton);
        QVERIFY2(seen, "the window did not appear");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
