#include "demo/demo_database.h"

#include "demo/demo_facts.h"

#include "db/db_error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

// The schema, the procedures and the reference data are resources of the
// core library; a static library needs them registered by hand.
static void initDemoResources()
{
    Q_INIT_RESOURCE(embedded);
}

using namespace Qt::StringLiterals;

namespace mivo::db::demo {

int academicYearStart(const QDate& day)
{
    return day.month() >= 9 ? day.year() : day.year() - 1;
}

namespace {

// ---------------------------------------------------------------------------
// Randomness: SplitMix64, so that a seed gives the same database everywhere.

class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) { }
    // An independent generator for one part of the data, so that a change in
    // one part does not reshuffle the others.
    Rng fork(quint64 salt) const { return Rng(mix(m_state ^ (salt * 0xD6E8FEB86659FD93ull))); }

    quint64 next()
    {
        m_state += 0x9E3779B97F4A7C15ull;
        return mix(m_state);
    }
    // Inclusive range.
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    template <class C> const auto& pick(const C& items) { return items[size_t(next() % quint64(std::size(items)))]; }

private:
    static quint64 mix(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    quint64 m_state;
};

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

QVariant num(double v)
{
    return std::isnan(v) ? QVariant() : QVariant(v);
}
QVariant key(int v)
{
    return v > 0 ? QVariant(v) : QVariant();
}
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}
QString str(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// ---------------------------------------------------------------------------
// Names. Invented combinations of common Russian surnames, first names and
// patronymics.

const char16_t* const kSurnames[] = {
    u"Иванов",      u"Смирнов",    u"Кузнецов",   u"Попов",      u"Васильев",   u"Петров",    u"Соколов",
    u"Михайлов",    u"Новиков",    u"Фёдоров",    u"Морозов",    u"Волков",     u"Алексеев",  u"Лебедев",
    u"Семёнов",     u"Егоров",     u"Павлов",     u"Козлов",     u"Степанов",   u"Николаев",  u"Орлов",
    u"Андреев",     u"Макаров",    u"Никитин",    u"Захаров",    u"Зайцев",     u"Соловьёв",  u"Борисов",
    u"Яковлев",     u"Григорьев",  u"Романов",    u"Воробьёв",   u"Сергеев",    u"Кузьмин",   u"Фролов",
    u"Александров", u"Дмитриев",   u"Королёв",    u"Гусев",      u"Киселёв",    u"Ильин",     u"Максимов",
    u"Поляков",     u"Сорокин",    u"Виноградов", u"Ковалёв",    u"Белов",      u"Медведев",  u"Антонов",
    u"Тарасов",     u"Жуков",      u"Баранов",    u"Филиппов",   u"Комаров",    u"Давыдов",   u"Беляев",
    u"Герасимов",   u"Богданов",   u"Осипов",     u"Сидоров",    u"Матвеев",    u"Титов",     u"Марков",
    u"Миронов",     u"Крылов",     u"Куликов",    u"Карпов",     u"Власов",     u"Мельников", u"Денисов",
    u"Гаврилов",    u"Тихонов",    u"Казаков",    u"Афанасьев",  u"Данилов",    u"Савельев",  u"Тимофеев",
    u"Фомин",       u"Чернов",     u"Абрамов",    u"Мартынов",   u"Ефимов",     u"Федотов",   u"Щербаков",
    u"Назаров",     u"Калинин",    u"Исаев",      u"Быков",      u"Маслов",     u"Родионов",  u"Коновалов",
    u"Лазарев",     u"Воронин",    u"Климов",     u"Филатов",    u"Голубев",    u"Кудрявцев", u"Прохоров",
    u"Наумов",      u"Потапов",    u"Журавлёв",   u"Овчинников", u"Трофимов",   u"Леонов",    u"Соболев",
    u"Ермаков",     u"Колесников", u"Гончаров",   u"Емельянов",  u"Никифоров",  u"Грачёв",    u"Котов",
    u"Гришин",      u"Ефремов",    u"Архипов",    u"Громов",     u"Кириллов",   u"Малышев",   u"Панов",
    u"Моисеев",     u"Румянцев",   u"Акимов",     u"Кондратьев", u"Бирюков",    u"Горбунов",  u"Анисимов",
    u"Тихомиров",   u"Галкин",     u"Лукьянов",   u"Михеев",     u"Скворцов",   u"Юдин",      u"Белоусов",
    u"Нестеров",    u"Симонов",    u"Прокофьев",  u"Харитонов",  u"Князев",     u"Цветков",   u"Левин",
    u"Воронов",     u"Мальцев",    u"Логинов",    u"Горшков",    u"Савин",      u"Краснов",   u"Майоров",
    u"Демидов",     u"Елисеев",    u"Рыбаков",    u"Сафонов",    u"Плотников",  u"Хохлов",    u"Жданов",
    u"Рябов",       u"Островский", u"Покровский", u"Вишневский", u"Введенский", u"Шевченко",  u"Коваленко",
    u"Бондаренко",  u"Литвиненко", u"Черных",     u"Седых",      u"Белых",
};
const char16_t* const kMaleNames[] = {
    u"Александр", u"Алексей",  u"Андрей",   u"Антон",      u"Борис",     u"Вадим",   u"Валерий", u"Василий", u"Виктор",
    u"Владимир",  u"Вячеслав", u"Геннадий", u"Георгий",    u"Григорий",  u"Дмитрий", u"Евгений", u"Егор",    u"Иван",
    u"Игорь",     u"Илья",     u"Кирилл",   u"Константин", u"Леонид",    u"Максим",  u"Михаил",  u"Николай", u"Олег",
    u"Павел",     u"Пётр",     u"Роман",    u"Сергей",     u"Станислав", u"Степан",  u"Тимур",   u"Фёдор",   u"Юрий",
};
const char16_t* const kFemaleNames[] = {
    u"Александра", u"Алла",    u"Анастасия", u"Анна",   u"Валентина", u"Вера",    u"Виктория", u"Галина", u"Дарья",
    u"Екатерина",  u"Елена",   u"Елизавета", u"Жанна",  u"Зинаида",   u"Ирина",   u"Кристина", u"Лариса", u"Лидия",
    u"Любовь",     u"Людмила", u"Маргарита", u"Марина", u"Мария",     u"Надежда", u"Наталья",  u"Нина",   u"Оксана",
    u"Ольга",      u"Полина",  u"Светлана",  u"Софья",  u"Тамара",    u"Татьяна", u"Юлия",
};
// Patronymics, male and female forms.
const std::pair<const char16_t*, const char16_t*> kPatronymics[] = {
    {u"Александрович", u"Александровна"},
    {u"Алексеевич", u"Алексеевна"},
    {u"Андреевич", u"Андреевна"},
    {u"Борисович", u"Борисовна"},
    {u"Викторович", u"Викторовна"},
    {u"Владимирович", u"Владимировна"},
    {u"Геннадьевич", u"Геннадьевна"},
    {u"Дмитриевич", u"Дмитриевна"},
    {u"Евгеньевич", u"Евгеньевна"},
    {u"Иванович", u"Ивановна"},
    {u"Игоревич", u"Игоревна"},
    {u"Михайлович", u"Михайловна"},
    {u"Николаевич", u"Николаевна"},
    {u"Олегович", u"Олеговна"},
    {u"Павлович", u"Павловна"},
    {u"Петрович", u"Петровна"},
    {u"Сергеевич", u"Сергеевна"},
    {u"Юрьевич", u"Юрьевна"},
    {u"Васильевич", u"Васильевна"},
    {u"Анатольевич", u"Анатольевна"},
    {u"Валерьевич", u"Валерьевна"},
    {u"Григорьевич", u"Григорьевна"},
    {u"Константинович", u"Константиновна"},
    {u"Романович", u"Романовна"},
    {u"Степанович", u"Степановна"},
};

struct PersonName {
    QString full; // "Иванова Мария Петровна"
    QString initials; // "Иванова М.П."
};

QString femaleSurname(const QString& male)
{
    if (male.endsWith(u"ский") || male.endsWith(u"цкий"))
        return male.left(male.size() - 2) + u"ая";
    if (male.endsWith(u"ов") || male.endsWith(u"ев") || male.endsWith(u"ёв") || male.endsWith(u"ин")
        || male.endsWith(u"ын"))
        return male + u'а';
    return male; // -ко, -их, -ых do not change
}

PersonName makeName(Rng& rng)
{
    const bool female = rng.chance(0.55);
    const QString surnameMale = str(rng.pick(kSurnames));
    const QString surname = female ? femaleSurname(surnameMale) : surnameMale;
    const QString first = str(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
    const auto& pat = rng.pick(kPatronymics);
    const QString patronymic = str(female ? pat.second : pat.first);
    PersonName n;
    n.full = surname + u' ' + first + u' ' + patronymic;
    n.initials = surname + u' ' + first.at(0) + u'.' + patronymic.at(0) + u'.';
    return n;
}

// ---------------------------------------------------------------------------
// The shape of a university: what the generator turns into rows.

struct FacultySpec {
    QString shortName; // [p23-1]
    QString fullName; // [p23-2]
    QString tag; // start of stream names: "Леч" in "Леч1, 4-курс, 1,2,3 -группа"
};

struct SpecialitySpec {
    QString code; // [p25-1]
    QString name; // p25_2
    int fEduc = 1; // 1 full-time, 3 extramural
    int faculty = 0; // index into faculties
    QString prefix; // group names: "Л" in "Л-301"
    int length = 6; // years of study
    int groupsPerCourse = 2;
    double budgetShare = 0.7;
    int minStudents = 8;
    int maxStudents = 14;
};

struct DepartmentSpec {
    QString name;
    QString modul; // its discipline module
    int staff = 6; // teachers who work for it as their main position
};

// One line of a curriculum: a discipline a department teaches in one
// semester to the students of some specialities.
struct PlanItem {
    int department = 0; // index into departments
    QString discipline;
    std::vector<int> specialities; // indexes into specialities
    int semester = 1;
    double lk = kNull, lb = kNull, pr = kNull, srs = kNull;
    double krdt = 3;
    int exam = 2; // 1 exam, 2 credit, 3 graded credit
    bool intermediate = false;
    bool elective = false;
    bool modul = true; // carries the module of its department
    int ebe = 2; // grading scale; 0: none (no V_id_ebe_var row)
    // Years the item is in the curriculum: the current one always; the
    // previous and the next one when asked (every year in a large database).
    bool previous = false;
    bool next = false;
    // Only in the next year: a discipline new to the curriculum then.
    bool nextOnly = false;
    // Practical hours of the next year when its plan changes them.
    double nextPr = kNull;
    bool distributed = true; // has load rows in the current year
    // An elective whose streams are laid out by hand (the small demo's
    // showcase of the elective window) rather than drawn at random.
    bool showcase = false;
};

struct UniversitySpec {
    std::vector<FacultySpec> faculties;
    std::vector<SpecialitySpec> specialities;
    std::vector<DepartmentSpec> departments;
    std::vector<PlanItem> plan;
    bool allYears = false; // every plan item in every year
    double distributedNow = 1.0; // share of current-year entries with load rows (large databases)
    double distributedNext = 0.0;
    double registerShare = 0.6; // share of students registering for an elective offer
    int groupsPerStream = 3; // 0: every group makes two streams, one per half
    double factShare = 0.6; // share of past load rows that also have a row of the fact
    bool small = true;
};

std::vector<int> specs(std::initializer_list<int> ids)
{
    return ids;
}

// The small demo: a medical university with six departments. The first
// department is where the demo user works, and its curriculum is laid out so
// that every branch of the cascades of both work windows can be seen:
//  - autumn has one semester (7), spring has three (6, 8, 10);
//  - semester 6 has one faculty, with one discipline taught to one group;
//    semesters 7 and 8 have several faculties;
//  - disciplines with three groups, with two, a discipline with an
//    intermediate credit, one without a grading scale, one not distributed;
//  - electives in autumn in two semesters (7, 9), in spring in one (8).
UniversitySpec smallUniversity()
{
    UniversitySpec u;
    u.faculties = {
        {u"Леч."_s, u"Лечебный факультет"_s, u"Леч"_s},
        {u"Пед."_s, u"Педиатрический факультет"_s, u"Пед"_s},
        {u"Стом."_s, u"Стоматологический факультет"_s, u"Стом"_s},
        {u"Фарм."_s, u"Фармацевтический факультет"_s, u"Фарм"_s},
        {u"МПФ"_s, u"Медико-профилактический факультет"_s, u"МПФ"_s},
    };
    // Indexes: 0 Лечебное дело, 1 Педиатрия, 2 Стоматология, 3 Фармация,
    // 4 Фармация (extramural), 5 Медико-профилактическое дело.
    u.specialities = {
        {u"31.05.01"_s, u"Лечебное дело"_s, 1, 0, u"Л"_s, 6, 3, 0.75, 9, 14},
        {u"31.05.02"_s, u"Педиатрия"_s, 1, 1, u"П"_s, 6, 2, 0.7, 9, 13},
        {u"31.05.03"_s, u"Стоматология"_s, 1, 2, u"С"_s, 5, 2, 0.5, 8, 12},
        {u"33.05.01"_s, u"Фармация"_s, 1, 3, u"Ф"_s, 5, 2, 0.6, 8, 12},
        {u"33.05.01"_s, u"Фармация"_s, 3, 3, u"ФЗ"_s, 5, 1, 0.1, 14, 20},
        {u"32.05.01"_s, u"Медико-профилактическое дело"_s, 1, 4, u"М"_s, 6, 1, 0.8, 10, 14},
    };
    u.departments = {
        {u"Кафедра внутренних болезней"_s, u"Клинический модуль «Терапия»"_s, 8},
        {u"Кафедра нормальной физиологии"_s, u"Медико-биологический модуль"_s, 6},
        {u"Кафедра анатомии человека"_s, u"Морфологический модуль"_s, 6},
        {u"Кафедра фармакологии"_s, u"Фармакологический модуль"_s, 5},
        {u"Кафедра общественного здоровья и здравоохранения"_s, u"Организационный модуль"_s, 5},
        {u"Кафедра иностранных языков"_s, u"Гуманитарный модуль"_s, 6},
    };
    const int L = 0, P = 1, S = 2, F = 3, FZ = 4, M = 5;
    auto item = [&u](int dep, const QString& name, std::vector<int> sp, int sem, double lk, double lb, double pr,
                     double srs, double krdt, int exam, int ebe) -> PlanItem& {
        PlanItem p;
        p.department = dep;
        p.discipline = name;
        p.specialities = std::move(sp);
        p.semester = sem;
        p.lk = lk;
        p.lb = lb;
        p.pr = pr;
        p.srs = srs;
        p.krdt = krdt;
        p.exam = exam;
        p.ebe = ebe;
        u.plan.push_back(std::move(p));
        return u.plan.back();
    };
    const double N = kNull;

    // Кафедра внутренних болезней.
    item(0, u"Факультетская терапия"_s, specs({L}), 7, 36, N, 72, 36, 4, 1, 1).previous = true;
    item(0, u"Профессиональные болезни"_s, specs({L}), 7, 18, N, 36, 18, 2, 2, 2).previous = true;
    {
        PlanItem& p = item(0, u"Пропедевтика внутренних болезней"_s, specs({P}), 7, 36, N, 54, N, 3, 2, 0);
        p.intermediate = true;
        p.previous = true;
    }
    item(0, u"Внутренние болезни"_s, specs({S}), 7, 18, N, 54, 36, 3, 2, 2).previous = true;
    item(0, u"Пропедевтика внутренних болезней"_s, specs({M}), 6, 36, N, 72, 36, 4, 1, 1).previous = true;
    item(0, u"Факультетская терапия"_s, specs({L}), 8, 36, N, 72, 36, 4, 1, 1).previous = true;
    {
        PlanItem& p = item(0, u"Эндокринология"_s, specs({L}), 8, 18, N, 36, N, 2, 2, 2);
        p.previous = true;
        p.modul = false;
    }
    item(0, u"Внутренние болезни"_s, specs({P}), 8, 36, N, 72, 54, 5, 1, 1).previous = true;
    item(0, u"Госпитальная терапия"_s, specs({L}), 10, 54, N, 108, 54, 6, 1, 3).previous = true;
    item(0, u"Поликлиническая терапия"_s, specs({L}), 10, 18, N, 54, 18, 2.5, 2, 2).distributed = false;
    {
        PlanItem& p = item(0, u"Клиническая электрокардиография"_s, specs({L, P}), 7, 18, N, 54, 36, 3, 2, 2);
        p.elective = true;
        p.previous = true;
    }
    {
        PlanItem& p = item(0, u"Неотложные состояния в терапии"_s, specs({L}), 9, 18, N, 36, N, 2.5, 2, 2);
        p.elective = true;
    }
    {
        PlanItem& p = item(0, u"Основы доказательной медицины"_s, specs({L, P, M}), 8, 18, N, 36, 18, 2, 2, 2);
        p.elective = true;
        p.previous = true;
    }
    for (PlanItem& p : u.plan)
        p.next = true;

    // Кафедра нормальной физиологии.
    {
        PlanItem& p = item(1, u"Нормальная физиология"_s, specs({L, P, S, M}), 3, 36, 54, N, 36, 4, 2, 2);
        p.intermediate = true;
        p.previous = true;
    }
    item(1, u"Нормальная физиология"_s, specs({L, P, M}), 4, 36, 54, N, 36, 4, 1, 1).previous = true;
    item(1, u"Физиология челюстно-лицевой области"_s, specs({S}), 4, 18, N, 36, 18, 2, 2, 2).previous = true;
    {
        PlanItem& p = item(1, u"Физиология высшей нервной деятельности"_s, specs({L, P}), 4, 18, N, 36, 18, 2, 2, 2);
        p.elective = true;
        p.previous = true;
    }
    // Кафедра анатомии человека.
    {
        PlanItem& p = item(2, u"Анатомия"_s, specs({L, P, S, M}), 1, 36, 72, N, 36, 4, 2, 2);
        p.intermediate = true;
    }
    item(2, u"Анатомия"_s, specs({L, P, S, M}), 2, 36, 72, N, 36, 4, 2, 2).previous = true;
    item(2, u"Анатомия"_s, specs({L, P, M}), 3, 18, 54, N, 36, 3, 1, 1).previous = true;
    item(2, u"Анатомия человека"_s, specs({F, FZ}), 1, 18, 36, N, 18, 2, 2, 2);
    {
        PlanItem& p = item(2, u"Клиническая анатомия"_s, specs({L, P}), 3, 18, N, 36, N, 2, 2, 2);
        p.elective = true;
    }
    // Кафедра фармакологии.
    item(3, u"Фармакология"_s, specs({L, P, S}), 5, 36, N, 54, 36, 3, 2, 2);
    item(3, u"Фармакология"_s, specs({L, P}), 6, 36, N, 54, 54, 4, 1, 1);
    item(3, u"Фармакология"_s, specs({F, FZ}), 6, 36, 72, N, 54, 5, 1, 1);
    item(3, u"Клиническая фармакология"_s, specs({L}), 10, 18, N, 54, N, 3, 2, 0);
    {
        PlanItem& p = item(3, u"Фитотерапия"_s, specs({F}), 6, 18, N, 36, 18, 2.5, 2, 2);
        p.elective = true;
    }
    // Кафедра общественного здоровья и здравоохранения.
    item(4, u"Общественное здоровье и здравоохранение"_s, specs({L, P, M}), 9, 36, N, 54, 54, 4, 1, 1);
    item(4, u"Экономика здравоохранения"_s, specs({M}), 10, 18, N, 36, 18, 2, 2, 2);
    item(4, u"Медицинская статистика"_s, specs({L, P}), 10, 18, N, 36, 18, 2, 3, 3);
    // Кафедра иностранных языков.
    item(5, u"Иностранный язык"_s, specs({L, P, S, F, FZ, M}), 1, N, N, 72, 36, 3, 2, 2).modul = false;
    item(5, u"Иностранный язык"_s, specs({L, P, S, F, FZ, M}), 2, N, N, 72, 36, 3, 1, 1).modul = false;
    item(5, u"Латинский язык"_s, specs({L, P, S, F}), 1, N, N, 72, 36, 3, 2, 2);
    {
        PlanItem& p = item(5, u"Деловой английский язык"_s, specs({L, P, S}), 3, N, N, 36, 18, 2, 2, 2);
        p.elective = true;
    }
    // Кафедра внутренних болезней again, last so that nothing above moves:
    // an elective for pharmacists of both forms of study, with streams laid
    // out by hand (see writeShowcase).
    {
        PlanItem& p = item(0, u"Рациональная фармакотерапия"_s, specs({F, FZ}), 9, 18, N, 36, 18, 3, 2, 2);
        p.elective = true;
        p.showcase = true;
    }
    // The next year of Кафедра внутренних болезней against the current one,
    // for "Как в прошлом году": a discipline new to the curriculum, and
    // more practical hours in Эндокринология (the next year's groups are
    // counted in writeGroupsAndStudents: Лечебное дело gets a group more).
    item(0, u"Кардиология"_s, specs({L}), 7, 18, N, 36, 18, 2, 2, 2).nextOnly = true;
    for (PlanItem& p : u.plan)
        if (p.department == 0 && p.discipline == u"Эндокринология"_s)
            p.nextPr = 54;
    u.registerShare = 0.6;
    u.groupsPerStream = 3;
    u.small = true;
    return u;
}

// Subjects of the departments of a large university: the department's name
// (genitive) and its core discipline.
const std::pair<const char16_t*, const char16_t*> kSubjects[] = {
    {u"анатомии человека", u"Анатомия человека"},
    {u"нормальной физиологии", u"Нормальная физиология"},
    {u"биохимии", u"Биохимия"},
    {u"гистологии", u"Гистология"},
    {u"патологической анатомии", u"Патологическая анатомия"},
    {u"патологической физиологии", u"Патологическая физиология"},
    {u"микробиологии", u"Микробиология"},
    {u"фармакологии", u"Фармакология"},
    {u"внутренних болезней", u"Внутренние болезни"},
    {u"факультетской терапии", u"Факультетская терапия"},
    {u"госпитальной терапии", u"Госпитальная терапия"},
    {u"общей хирургии", u"Общая хирургия"},
    {u"факультетской хирургии", u"Факультетская хирургия"},
    {u"госпитальной хирургии", u"Госпитальная хирургия"},
    {u"акушерства и гинекологии", u"Акушерство и гинекология"},
    {u"педиатрии", u"Педиатрия"},
    {u"неврологии", u"Неврология"},
    {u"психиатрии", u"Психиатрия"},
    {u"инфекционных болезней", u"Инфекционные болезни"},
    {u"дерматовенерологии", u"Дерматовенерология"},
    {u"офтальмологии", u"Офтальмология"},
    {u"оториноларингологии", u"Оториноларингология"},
    {u"травматологии и ортопедии", u"Травматология и ортопедия"},
    {u"урологии", u"Урология"},
    {u"онкологии", u"Онкология"},
    {u"анестезиологии и реаниматологии", u"Анестезиология и реаниматология"},
    {u"лучевой диагностики", u"Лучевая диагностика"},
    {u"эпидемиологии", u"Эпидемиология"},
    {u"гигиены", u"Гигиена"},
    {u"общественного здоровья и здравоохранения", u"Общественное здоровье и здравоохранение"},
    {u"медицинской статистики", u"Медицинская статистика"},
    {u"фтизиатрии", u"Фтизиатрия"},
    {u"судебной медицины", u"Судебная медицина"},
    {u"поликлинической терапии", u"Поликлиническая терапия"},
    {u"клинической фармакологии", u"Клиническая фармакология"},
    {u"фармацевтической химии", u"Фармацевтическая химия"},
    {u"фармакогнозии", u"Фармакогнозия"},
    {u"фармацевтической технологии", u"Фармацевтическая технология"},
    {u"терапевтической стоматологии", u"Терапевтическая стоматология"},
    {u"хирургической стоматологии", u"Хирургическая стоматология"},
    {u"ортопедической стоматологии", u"Ортопедическая стоматология"},
    {u"детской стоматологии", u"Детская стоматология"},
    {u"сестринского дела", u"Сестринское дело"},
    {u"клинической психологии", u"Клиническая психология"},
    {u"общей биологии", u"Общая биология"},
    {u"генетики", u"Генетика"},
    {u"общей химии", u"Общая химия"},
    {u"органической химии", u"Органическая химия"},
    {u"физики и математики", u"Физика и математика"},
    {u"медицинской информатики", u"Медицинская информатика"},
    {u"иностранных языков", u"Иностранный язык"},
    {u"латинского языка", u"Латинский язык"},
    {u"русского языка", u"Русский язык и культура речи"},
    {u"философии", u"Философия"},
    {u"истории", u"История"},
    {u"экономики", u"Экономика"},
    {u"правоведения", u"Правоведение"},
    {u"физической культуры", u"Физическая культура"},
    {u"безопасности жизнедеятельности", u"Безопасность жизнедеятельности"},
    {u"медицины катастроф", u"Медицина катастроф"},
};

const char16_t* const kRegularForms[] = {
    u"%1",
    u"%1: базовый курс",
    u"%1: углублённый курс",
    u"%1: практикум",
    u"%1: клинические аспекты",
    u"%1: современные методы",
    u"%1 в профессиональной деятельности",
    u"%1: избранные главы",
    u"%1: симуляционный курс",
    u"%1: научные основы",
};
const char16_t* const kElectiveForms[] = {
    u"Спецкурс «%1»",
    u"Факультатив «%1»",
    u"Элективный курс «%1»",
    u"Актуальные вопросы: %1",
};

struct FacultyTemplate {
    const char16_t* shortName;
    const char16_t* fullName;
    const char16_t* tag;
    const char16_t* prefix;
    std::array<const char16_t*, 3> specialities;
    const char16_t* codeStem; // code of the first speciality; the others count on
    int length;
};
const FacultyTemplate kFaculties[] = {
    {u"Леч.",
     u"Лечебный факультет",
     u"Леч",
     u"Л",
     {u"Лечебное дело", u"Медицинская биохимия", u"Медицинская кибернетика"},
     u"31.05.",
     6},
    {u"Пед.",
     u"Педиатрический факультет",
     u"Пед",
     u"П",
     {u"Педиатрия", u"Неонатальная помощь", u"Детская реабилитация"},
     u"31.05.",
     6},
    {u"Стом.",
     u"Стоматологический факультет",
     u"Стом",
     u"С",
     {u"Стоматология", u"Стоматология профилактическая", u"Зубопротезирование"},
     u"31.05.",
     5},
    {u"Фарм.",
     u"Фармацевтический факультет",
     u"Фарм",
     u"Ф",
     {u"Фармация", u"Промышленная фармация", u"Фармацевтическая химия"},
     u"33.05.",
     5},
    {u"МПФ",
     u"Медико-профилактический факультет",
     u"МПФ",
     u"М",
     {u"Медико-профилактическое дело", u"Гигиена питания", u"Эпидемиологический надзор"},
     u"32.05.",
     6},
    {u"СД",
     u"Факультет сестринского дела",
     u"СД",
     u"СД",
     {u"Сестринское дело", u"Управление сестринской деятельностью", u"Сестринский уход"},
     u"34.03.",
     4},
    {u"КП",
     u"Факультет клинической психологии",
     u"КП",
     u"КП",
     {u"Клиническая психология", u"Нейропсихология", u"Медицинская психология"},
     u"37.05.",
     5},
    {u"Био.", u"Биологический факультет", u"Био", u"Б", {u"Биология", u"Биотехнология", u"Биоинженерия"}, u"06.03.", 4},
    {u"Хим.", u"Химический факультет", u"Хим", u"Х", {u"Химия", u"Химическая технология", u"Биохимия"}, u"04.03.", 4},
    {u"Эк.",
     u"Экономический факультет",
     u"Эк",
     u"Э",
     {u"Экономика", u"Менеджмент здравоохранения", u"Финансы"},
     u"38.03.",
     4},
    {u"Юр.",
     u"Юридический факультет",
     u"Юр",
     u"Ю",
     {u"Юриспруденция", u"Медицинское право", u"Судебная экспертиза"},
     u"40.03.",
     4},
    {u"Фил.",
     u"Филологический факультет",
     u"Фил",
     u"ФЛ",
     {u"Филология", u"Лингвистика", u"Перевод в медицине"},
     u"45.03.",
     4},
};

int scaled(double base, double factor, int minimum)
{
    return std::max(minimum, int(std::lround(base * factor)));
}

// A large university: about 60 departments, 3,000 teachers, 85 specialities
// with 1,500 groups and 40,000 students at scale 1, the curriculum in every
// one of the five years.
UniversitySpec largeUniversity(double factor, Rng rng)
{
    UniversitySpec u;
    u.small = false;
    u.allYears = true;
    u.distributedNow = 0.95;
    u.distributedNext = 0.6;
    u.registerShare = 0.45;
    u.groupsPerStream = 0;

    const int facultyCount = int(std::size(kFaculties));
    for (const FacultyTemplate& f : kFaculties)
        u.faculties.push_back({str(f.shortName), str(f.fullName), str(f.tag)});

    const int specialityCount = scaled(85, factor, 4);
    for (int i = 0; i < specialityCount; ++i) {
        const int fi = i % facultyCount;
        const FacultyTemplate& f = kFaculties[fi];
        const int round = i / facultyCount; // 0, 1, 2, then profiles
        SpecialitySpec s;
        s.faculty = fi;
        s.name = str(f.specialities[size_t(round % 3)]);
        if (round >= 3)
            s.name += u" (профиль %1)"_s.arg(round / 3 + 1);
        s.code = str(f.codeStem) + u"%1"_s.arg(round % 3 + 1, 2, 10, QLatin1Char('0'));
        s.length = f.length;
        s.prefix = str(f.prefix) + (round == 0 ? QString() : QString::number(round + 1));
        s.groupsPerCourse = rng.between(3, 5);
        s.budgetShare = 0.5 + 0.4 * rng.unit();
        s.minStudents = 20;
        s.maxStudents = 32;
        if (rng.chance(0.1)) { // an extramural speciality
            s.fEduc = 3;
            s.prefix += u'З';
            s.groupsPerCourse = rng.between(1, 2);
            s.budgetShare = 0.1;
        }
        u.specialities.push_back(s);
    }

    const int subjectCount = int(std::size(kSubjects));
    const int departmentCount = scaled(60, factor, 6);
    const int staff = std::clamp(int(std::lround(50 * factor)), 6, 50);
    for (int d = 0; d < departmentCount; ++d) {
        const auto& subject = kSubjects[d % subjectCount];
        QString name = u"Кафедра "_s + str(subject.first);
        if (d >= subjectCount)
            name += u" №%1"_s.arg(d / subjectCount + 1);
        u.departments.push_back({name, u"Модуль «%1»"_s.arg(str(subject.second)), staff});
    }

    auto disciplineName = [](int d, int form) {
        return QString(str(kRegularForms[form])).arg(str(kSubjects[d % int(std::size(kSubjects))].second));
    };
    const double lectures[] = {18, 36, 54};
    const double practicals[] = {36, 54, 72, 108};
    const double credits[] = {2, 2.5, 3, 4, 5};

    // Regular curriculum: a dozen disciplines a semester for every speciality.
    for (int si = 0; si < specialityCount; ++si) {
        const SpecialitySpec& s = u.specialities[size_t(si)];
        for (int sem = 1; sem <= 2 * s.length; ++sem) {
            std::set<std::pair<int, int>> taken;
            for (int attempt = 0; attempt < 40 && taken.size() < 12; ++attempt) {
                const int d = rng.between(0, departmentCount - 1);
                const int form = rng.between(0, int(std::size(kRegularForms)) - 1);
                if (!taken.insert({d, form}).second)
                    continue;
                PlanItem p;
                p.department = d;
                p.discipline = disciplineName(d, form);
                p.specialities = {si};
                p.semester = sem;
                p.lk = rng.chance(0.85) ? rng.pick(lectures) : kNull;
                const bool lab = rng.chance(0.3);
                p.lb = lab ? rng.pick(practicals) : kNull;
                p.pr = (!lab || rng.chance(0.4)) ? rng.pick(practicals) : kNull;
                p.srs = rng.chance(0.8) ? rng.pick(practicals) / 2 : kNull;
                p.krdt = rng.pick(credits);
                const double e = rng.unit();
                p.exam = e < 0.4 ? 1 : (e < 0.9 ? 2 : 3);
                p.intermediate = rng.chance(0.08);
                p.modul = rng.chance(0.8);
                p.ebe = rng.chance(0.15) ? 0 : (p.exam == 2 ? 2 : rng.between(1, 3) == 3 ? 3 : 1);
                u.plan.push_back(std::move(p));
            }
        }
    }
    // Electives: each department offers twenty, each to up to three
    // full-time specialities that have the semester.
    for (int d = 0; d < departmentCount; ++d) {
        for (int k = 0; k < 20; ++k) {
            const int sem = rng.between(3, 10);
            std::vector<int> chosen;
            for (int attempt = 0; attempt < 8 && chosen.size() < size_t(rng.between(1, 3)); ++attempt) {
                const int si = rng.between(0, specialityCount - 1);
                const SpecialitySpec& s = u.specialities[size_t(si)];
                if (s.fEduc == 1 && 2 * s.length >= sem && std::find(chosen.begin(), chosen.end(), si) == chosen.end())
                    chosen.push_back(si);
            }
            if (chosen.empty())
                continue;
            PlanItem p;
            p.department = d;
            p.discipline = QString(str(kElectiveForms[k % int(std::size(kElectiveForms))]))
                               .arg(str(kSubjects[(d + k / 4) % subjectCount].second));
            if (k >= int(std::size(kElectiveForms)))
                p.discipline += u" (модуль %1)"_s.arg(k / int(std::size(kElectiveForms)) + 1);
            p.specialities = chosen;
            p.semester = sem;
            p.lk = rng.chance(0.6) ? 18 : kNull;
            p.pr = rng.pick(practicals) / 2 + 18;
            p.srs = rng.chance(0.5) ? 18 : kNull;
            p.krdt = rng.chance(0.3) ? 2.5 : (rng.chance(0.5) ? 2 : 3);
            p.exam = rng.chance(0.85) ? 2 : 3;
            p.elective = true;
            p.ebe = 2;
            u.plan.push_back(std::move(p));
        }
    }
    return u;
}

// ---------------------------------------------------------------------------
// Writing.

class Writer {
public:
    explicit Writer(const QString& file) : m_name(u"mivo-demo-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        if (!db.open())
            throw DbError(u"Не удалось создать демонстрационную базу %1: %2"_s.arg(file, db.lastError().text()));
    }
    ~Writer()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    void exec(const QString& sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            throw DbError(q.lastError().text() + u"\n"_s + sql.left(300));
    }
    void execWith(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(db());
        if (!q.prepare(sql))
            throw DbError(q.lastError().text() + u"\n"_s + sql.left(300));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw DbError(q.lastError().text() + u"\n"_s + sql.left(300));
    }

private:
    QString m_name;
};

// A prepared INSERT for one table, run once per row.
class Inserter {
public:
    Inserter(const Writer& w, const QString& table, const QStringList& columns)
        : m_query(w.db()), m_table(table), m_columns(int(columns.size()))
    {
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks << u"?"_s;
        const QString sql = u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s
            + marks.join(u", "_s) + u')';
        if (!m_query.prepare(sql))
            throw DbError(m_query.lastError().text() + u"\n"_s + sql);
    }
    void row(const QVariantList& values)
    {
        Q_ASSERT(values.size() == m_columns);
        for (int i = 0; i < m_columns; ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec())
            throw DbError(m_table + u": "_s + m_query.lastError().text());
        ++m_rows;
    }
    qint64 rows() const { return m_rows; }

private:
    QSqlQuery m_query;
    QString m_table;
    int m_columns;
    qint64 m_rows = 0;
};

QString resourceText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(u"Нет ресурса "_s + path);
    return QString::fromUtf8(f.readAll());
}

// Splits a script into statements at ";" outside quotes, dropping "--"
// comments.
QStringList splitScript(const QString& script)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (inQuote) {
            cur += c;
            if (c == u'\'')
                inQuote = false; // a doubled quote reopens at once
            continue;
        }
        if (c == u'-' && i + 1 < script.size() && script.at(i + 1) == u'-') {
            while (i < script.size() && script.at(i) != u'\n')
                ++i;
            cur += u'\n';
            continue;
        }
        if (c == u'\'')
            inQuote = true;
        if (c == u';') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QString shiftDown(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() - 1));
    return out;
}

QString passwordDigest(QLatin1StringView password)
{
    // The program hashes the Windows-1251 bytes of a password; the demo
    // passwords are ASCII, whose bytes are the same in that code page.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(password.data(), password.size()), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
}

// ---------------------------------------------------------------------------
// The generator.

struct Year {
    int id = 0;
    int start = 0; // calendar year in which it begins
};

struct Student {
    int id = 0;
    int bk = 1; // 1 budget, 2 contract
    int leaveRate = 0; // year of study in which the student left; 0: studies on
    int leaveKind = 3; // id_leave of that last movement: 2 academic leave, 3 expelled
};

struct Group {
    int id = 0;
    int speciality = 0;
    int faculty = 0;
    int courseNow = 1; // year of study in the current academic year
    int number = 1;
    int sortKey = 0;
    QString name;
    std::vector<Student> students;
    bool planlessNow = false; // no planned counts for the current year
};

struct Teacher {
    int id = 0;
    int home = 0; // department index
};

struct Position {
    int teacher = 0; // index into teachers
    int kind = 1; // 1 staff, 2 part-time, 3 hourly, 5 dismissed
};

// A group, or half of one, in an elective stream.
struct StreamPart {
    int group = 0; // index into groups
    int half = -1; // -1: the whole group; 0, 1: students of even or odd position
};

struct Entry {
    int id = 0;
    int year = 0; // index into years
    int item = 0; // index into plan
    int speciality = 0;
    std::vector<int> groups; // indexes into groups
};

const QStringList kHourColumns = {
    u"n_lk"_s,
    u"n_lb"_s,
    u"n_pr"_s,
    u"n_sem"_s,
    u"manual_kp"_s,
    u"gr_kons"_s,
    u"ind_zan"_s,
    u"ind_kons"_s,
    u"prov_reyt"_s,
    u"recenth_reyt"_s,
    u"recenth_kr"_s,
    u"rukov_uch_pr"_s,
    u"rukov_pr_pr"_s,
    u"rukov_pd_pr"_s,
    u"rukov_d_proj"_s,
    u"konsul_dl"_s,
    u"recenth_dp"_s,
    u"uchastie_v_gak"_s,
    u"irs"_s,
    u"prochie"_s,
    u"recenth"_s,
    u"rucov"_s,
    u"indivKonsult"_s,
    u"groupKonsult"_s,
    u"srsPriemKontrol"_s,
    u"interactive"_s,
    u"online"_s,
    u"offline"_s,
    u"rec_ruk_kontrrab"_s,
};
enum Hour {
    nLk,
    nLb,
    nPr,
    nSem,
    manualKp,
    grKons,
    indZan,
    indKons,
    provReyt,
    recenthReyt,
    recenthKr,
    rukovUchPr,
    rukovPrPr,
    rukovPdPr,
    rukovDProj,
    konsulDl,
    recenthDp,
    uchastieVGak,
    irs,
    prochie,
    recenth,
    rucov,
    indivKonsult,
    groupKonsult,
    srsPriemKontrol,
    interactive,
    online,
    offline,
    recRukKontrrab,
    HourCount
};
using Hours = std::array<double, HourCount>;

Hours noHours()
{
    Hours h;
    h.fill(kNull);
    return h;
}

class Generator {
public:
    Generator(const DemoOptions& options, Writer& writer, const std::function<void(int, const QString&)>& progress)
        : m_options(options),
          m_writer(writer),
          m_progress(progress),
          m_rng(quint64(options.seed) * 0x9E3779B97F4A7C15ull + 0x5DEECE66Dull)
    {
        m_today = options.today.isValid() ? options.today : QDate::currentDate();
        const double factor = std::max(0.0, double(options.scale) * options.volume);
        m_u = options.scale <= 0 ? smallUniversity() : largeUniversity(factor, m_rng.fork(1));
    }

    void run()
    {
        stage(1, u"Схема"_s);
        createSchema();
        writeReference();
        writeProcedures();
        stage(4, u"Календарь и структура"_s);
        writeCalendar();
        writeStructure();
        stage(8, u"Группы и студенты"_s);
        writeGroupsAndStudents();
        stage(18, u"Преподаватели"_s);
        writeTeachers();
        writeAccounts();
        stage(22, u"Учебный план"_s);
        writeCurriculum();
        stage(30, u"Нагрузка"_s);
        writeLoad();
        stage(55, u"Дисциплины по выбору"_s);
        writeElectives();
        stage(65, u"Индексы"_s);
        createIndexes(false);
        stage(72, u"Оценки"_s);
        writeMarks();
        createIndexes(true);
        stage(95, u"Статистика"_s);
        m_writer.exec(u"ANALYZE"_s);
        stage(100, u"Готово"_s);
    }

private:
    void stage(int percent, const QString& name)
    {
        if (m_progress)
            m_progress(percent, name);
    }

    // -- schema -------------------------------------------------------------

    void createSchema()
    {
        m_schema = splitScript(resourceText(u":/embedded/schema.sql"_s));
        for (const QString& statement : std::as_const(m_schema))
            if (!isIndex(statement))
                m_writer.exec(statement);
    }
    static bool isIndex(const QString& statement)
    {
        return statement.startsWith(u"CREATE INDEX"_s, Qt::CaseInsensitive)
            || statement.startsWith(u"CREATE UNIQUE INDEX"_s, Qt::CaseInsensitive);
    }
    // Indexes of the mark table are made after the marks, the others before
    // them (the marks are computed from the other tables).
    void createIndexes(bool marks)
    {
        for (const QString& statement : std::as_const(m_schema))
            if (isIndex(statement) && statement.contains(u" ON mark_mag"_s) == marks)
                m_writer.exec(statement);
    }

    void writeReference()
    {
        for (const QString& statement : splitScript(resourceText(u":/embedded/seed/reference.sql"_s)))
            m_writer.exec(statement);
    }

    void writeProcedures()
    {
        static const QStringList functions = {u"GetTFIO_with_pps"_s};
        Inserter procedures(m_writer, u"sys_procedures"_s, {u"name"_s, u"params"_s, u"body"_s});
        Inserter tableFunctions(m_writer, u"sys_functions"_s, {u"name"_s, u"params"_s, u"body"_s});
        const QDir dir(u":/embedded/procedures"_s);
        const QStringList files = dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            throw DbError(u"Нет текстов процедур демонстрационной базы"_s);
        for (const QString& fileName : files) {
            const QString name = QFileInfo(fileName).completeBaseName();
            const QString body = resourceText(dir.filePath(fileName)).trimmed();
            QString params;
            bool found = false;
            for (const QString& line : body.split(u'\n')) {
                const QString t = line.trimmed();
                if (t.startsWith(u"-- params:"_s)) {
                    params = t.mid(10).trimmed();
                    found = true;
                    break;
                }
            }
            if (!found)
                throw DbError(u"В тексте процедуры "_s + name + u" нет строки params"_s);
            QStringList list = params.split(u',', Qt::SkipEmptyParts);
            for (QString& p : list)
                p = p.trimmed();
            (functions.contains(name) ? tableFunctions : procedures).row({name, list.join(u","_s), body});
        }
    }

    // -- calendar and structure ----------------------------------------------

    void writeCalendar()
    {
        const int start = academicYearStart(m_today);
        Inserter years(m_writer, u"a_year"_s, {u"id_a_year"_s, u"p32"_s, u"sh_year"_s, u"u_god"_s, u"is_current"_s});
        for (int i = 0; i < 5; ++i) {
            Year y;
            y.id = i + 1;
            y.start = start - (kCurrentYearId - 1) + i;
            m_years.push_back(y);
            years.row(
                {y.id, u"%1-%2"_s.arg(y.start).arg(y.start + 1), y.start, y.start + 1, y.id == kCurrentYearId ? 1 : 0});
        }
        m_current = kCurrentYearId - 1;
    }

    void writeStructure()
    {
        Inserter faculties(m_writer, u"faculty"_s, {u"id_faculty"_s, u"[p23-1]"_s, u"[p23-2]"_s});
        for (size_t i = 0; i < m_u.faculties.size(); ++i)
            faculties.row({int(i) + 1, m_u.faculties[i].shortName, m_u.faculties[i].fullName});

        Inserter specialities(m_writer, u"speciality"_s,
                              {u"id_speciality"_s, u"[p25-1]"_s, u"p25_2"_s, u"id_f_educ"_s, u"id_faculty"_s});
        Inserter links(m_writer, u"com_sfe"_s, {u"id_com_sfe"_s, u"id_speciality"_s, u"id_faculty"_s});
        for (size_t i = 0; i < m_u.specialities.size(); ++i) {
            const SpecialitySpec& s = m_u.specialities[i];
            specialities.row({int(i) + 1, s.code, s.name, s.fEduc, s.faculty + 1});
            links.row({int(i) + 1, int(i) + 1, s.faculty + 1});
        }

        Inserter departments(m_writer, u"Kafedra"_s, {u"id_kafedra"_s, u"f1"_s});
        Inserter moduls(m_writer, u"discipline_modul"_s, {u"id_discipline_modul"_s, u"discipline_modul"_s});
        for (size_t i = 0; i < m_u.departments.size(); ++i) {
            departments.row({int(i) + 1, m_u.departments[i].name});
            moduls.row({int(i) + 1, m_u.departments[i].modul});
        }
        // One module row per department and faculty it teaches.
        Inserter fakRate(m_writer, u"discipline_modul__fak_rate"_s,
                         {u"id_discipline_modul__fak_rate"_s, u"id_discipline_modul"_s});
        std::set<std::pair<int, int>> pairs;
        for (const PlanItem& p : m_u.plan)
            for (int s : p.specialities)
                pairs.insert({p.department, m_u.specialities[size_t(s)].faculty});
        for (const auto& [d, f] : pairs) {
            const int id = d * int(m_u.faculties.size()) + f + 1;
            fakRate.row({id, d + 1});
        }

        // Disciplines by name, numbered in the order the curriculum names them.
        Inserter disciplines(m_writer, u"discipline"_s, {u"id_discipline"_s, u"discipline"_s});
        for (const PlanItem& p : m_u.plan) {
            if (m_disciplineIds.count(p.discipline))
                continue;
            const int id = int(m_disciplineIds.size()) + 1;
            m_disciplineIds[p.discipline] = id;
            disciplines.row({id, p.discipline});
        }
    }

    void writeGroupsAndStudents()
    {
        Rng rng = m_rng.fork(2);
        Rng names = m_rng.fork(3);
        Inserter groups(m_writer, u"[group]"_s, {u"id_group"_s, u"p20"_s, u"id_sub_group_int"_s, u"id_faculty"_s});
        Inserter gs(m_writer, u"g_s"_s, {u"id_g_s"_s, u"id_group"_s, u"id_speciality"_s, u"o_z"_s});
        Inserter gry(m_writer, u"g_r_y"_s, {u"id_g_r_y"_s, u"id_group"_s, u"id_a_year"_s, u"id_rate"_s});
        Inserter planned(m_writer, u"MIVO_gr_kolst"_s,
                         {u"id_mivo_gr_kolst"_s, u"id_group"_s, u"id_rate"_s, u"kol_b"_s, u"kol_k"_s});
        Inserter students(m_writer, u"student"_s, {u"id_student"_s, u"fio"_s});
        Inserter movement(
            m_writer, u"movement_t"_s,
            {u"id_movement_t"_s, u"id_student"_s, u"id_group"_s, u"id_rate"_s, u"id_leave"_s, u"id_bk"_s});

        int studentId = 0, movementId = 0, gryId = 0, plannedId = 0;
        for (size_t si = 0; si < m_u.specialities.size(); ++si) {
            const SpecialitySpec& s = m_u.specialities[si];
            for (int course = 1; course <= s.length; ++course) {
                int count = s.groupsPerCourse;
                // A group just formed on the first course of the third
                // speciality of the small demo: planned, no students yet.
                const bool emptyExtra = m_u.small && si == 2 && course == 1;
                if (emptyExtra)
                    ++count;
                for (int n = 1; n <= count; ++n) {
                    Group g;
                    g.id = int(m_groups.size()) + 1;
                    g.speciality = int(si);
                    g.faculty = s.faculty;
                    g.courseNow = course;
                    g.number = n;
                    g.sortKey = course * 100 + n;
                    g.name = s.prefix + u'-' + QString::number(course) + u"%1"_s.arg(n, 2, 10, QLatin1Char('0'));
                    // The small demo keeps one group of the fourth course of
                    // Педиатрия without planned students this year.
                    g.planlessNow = m_u.small && si == 1 && course == 4 && n == 2;
                    const bool empty = emptyExtra && n == count;
                    const int size = empty ? 0 : rng.between(s.minStudents, s.maxStudents);
                    for (int k = 0; k < size; ++k) {
                        Student st;
                        st.id = ++studentId;
                        st.bk = rng.chance(s.budgetShare) ? 1 : 2;
                        const double leave = rng.unit();
                        if (leave < 0.035) {
                            st.leaveRate = rng.between(1, course);
                            st.leaveKind = 3;
                        } else if (leave < 0.045) {
                            st.leaveRate = course;
                            st.leaveKind = 2;
                        }
                        g.students.push_back(st);
                        students.row({st.id, makeName(names).full});
                        const int last = st.leaveRate > 0 ? st.leaveRate : course;
                        for (int rate = 1; rate <= last; ++rate)
                            movement.row(
                                {++movementId, st.id, g.id, rate, rate == st.leaveRate ? st.leaveKind : 1, st.bk});
                    }
                    groups.row({g.id, g.name, g.sortKey, s.faculty + 1});
                    gs.row({g.id, g.id, int(si) + 1, s.fEduc == 1 ? 0 : 1});
                    int budget = 0;
                    for (const Student& st : g.students)
                        budget += st.bk == 1 ? 1 : 0;
                    const int contract = int(g.students.size()) - budget;
                    for (size_t y = 0; y < m_years.size(); ++y) {
                        const int rate = course + int(y) - m_current;
                        if (rate < 1 || rate > s.length)
                            continue;
                        gry.row({++gryId, g.id, m_years[y].id, rate});
                        if (int(y) == m_current && g.planlessNow)
                            continue;
                        const int plannedBudget = empty ? 10 : std::max(0, budget + rng.between(-1, 1));
                        const int plannedContract = empty ? 2 : std::max(0, contract + rng.between(-1, 1));
                        planned.row({++plannedId, g.id, rate, plannedBudget, plannedContract});
                    }
                    m_groupsBy[{int(si), course}].push_back(int(m_groups.size()));
                    m_groups.push_back(std::move(g));
                }
            }
        }
        // The small demo's Лечебное дело takes a group more into the fourth
        // year of study next year: formed then, with planned students and
        // nobody enrolled yet. Its rows come after every other group's, so
        // nothing of the current year moves.
        if (m_u.small) {
            const int si = 0, course = 3;
            const SpecialitySpec& s = m_u.specialities[size_t(si)];
            Group g;
            g.id = int(m_groups.size()) + 1;
            g.speciality = si;
            g.faculty = s.faculty;
            g.courseNow = course;
            g.number = s.groupsPerCourse + 1;
            g.sortKey = course * 100 + g.number;
            g.name = s.prefix + u'-' + QString::number(course) + u"%1"_s.arg(g.number, 2, 10, QLatin1Char('0'));
            groups.row({g.id, g.name, g.sortKey, s.faculty + 1});
            gs.row({g.id, g.id, si + 1, 0});
            gry.row({++gryId, g.id, m_years[size_t(m_current + 1)].id, course + 1});
            planned.row({++plannedId, g.id, course + 1, 10, 2});
            m_nextYearGroups[{si, course}].push_back(int(m_groups.size()));
            m_groups.push_back(std::move(g));
        }
    }

    // Students of a group who study in the given year of study: those active
    // then, or, for a year still ahead, those active now.
    int studying(const Group& g, int rate, int* budget = nullptr) const
    {
        int n = 0, b = 0;
        for (const Student& s : g.students) {
            const bool active = rate <= g.courseNow ? (s.leaveRate == 0 || rate < s.leaveRate) : s.leaveRate == 0;
            if (active) {
                ++n;
                b += s.bk == 1 ? 1 : 0;
            }
        }
        if (budget)
            *budget = b;
        return n;
    }

    void writeTeachers()
    {
        Rng names = m_rng.fork(4);
        Rng rng = m_rng.fork(5);
        Inserter fio(m_writer, u"t_fio"_s, {u"id_teacher"_s, u"t_fio"_s, u"s_t_fio"_s});
        Inserter pps(m_writer, u"pps"_s, {u"id_pps"_s, u"id_teacher"_s, u"id_kafedra"_s, u"id_pps_kind"_s});
        const int departments = int(m_u.departments.size());
        m_positions.assign(size_t(departments), {});
        int ppsId = 0;
        auto add = [&](int dep, int kind) {
            Teacher t;
            t.id = int(m_teachers.size()) + 1;
            t.home = dep;
            const PersonName n = makeName(names);
            fio.row({t.id, n.full, n.initials});
            // In the small demo the teacher of Кафедра внутренних болезней
            // who works by the hour has this year's load and has left the
            // department since: the next year is distributed without him.
            const bool left = m_u.small && dep == 0 && kind == 3;
            pps.row({++ppsId, t.id, dep + 1, left ? 5 : kind});
            m_positions[size_t(dep)].push_back({int(m_teachers.size()), kind});
            m_teachers.push_back(t);
        };
        for (int d = 0; d < departments; ++d) {
            const int staff = m_u.departments[size_t(d)].staff;
            for (int k = 0; k < staff; ++k)
                add(d, k == staff - 1 && staff >= 5 ? 3 : 1); // the last one works by the hour
            add(d, 5); // a teacher who has left: still in last year's load
        }
        // Part-time positions: a teacher of the next department also works here.
        for (int d = 0; d < departments; ++d) {
            const int other = (d + 3) % departments;
            std::vector<int> staff; // their own staff, the head of department aside
            for (const Position& p : m_positions[size_t(other)])
                if (p.kind == 1 && m_teachers[size_t(p.teacher)].home == other)
                    staff.push_back(p.teacher);
            if (staff.size() > 1)
                staff.erase(staff.begin());
            if (staff.empty() || other == d)
                continue;
            const int teacher = rng.pick(staff);
            pps.row({++ppsId, m_teachers[size_t(teacher)].id, d + 1, 2});
            m_positions[size_t(d)].push_back({teacher, 2});
        }
    }

    void writeAccounts()
    {
        Inserter logins(m_writer, u"sys_logins"_s, {u"name"_s, u"password"_s});
        logins.row({QString(kSettingsUser), QString(kSettingsPassword)});
        logins.row({QString(kUserDbAccount), QString(kUserDbPassword)});

        Inserter users(m_writer, u"QOR_login"_s,
                       {u"id_qor_login"_s, u"login"_s, u"pwd_md5"_s, u"pwd_state"_s, u"refusal"_s, u"db_user"_s,
                        u"db_password"_s});
        Inserter teacherOf(m_writer, u"QORTeacher"_s, {u"id_qor_login"_s, u"id_teacher"_s});
        Inserter departmentsOf(m_writer, u"User_Kafedra"_s, {u"id_login"_s, u"id_kafedra"_s});
        const QString dbUser = shiftDown(QString(kUserDbAccount));
        const QString dbPassword = shiftDown(QString(kUserDbPassword));
        struct Account {
            DemoLogin login;
            int state;
            QString refusal;
            int teacherDepartment; // -1: none
            int teacherIndex; // position in that department
            std::vector<int> departments; // ids
        };
        const Account accounts[] = {
            {kDemoUser, 100, u""_s, 0, 0, {1}},
            {kDemoUser2, 100, u""_s, 1, 0, {2, 4}},
            {kNewUser, -1, u""_s, 2, 0, {3}},
            {kBlockedUser, 100, str(kBlockedText), 0, 1, {1}},
            {kExpiredUser, 10, u""_s, 4, 0, {5}},
            {kGuestUser, 100, u""_s, -1, 0, {}},
            {kMethodistUser, 100, u""_s, -1, 0, {3, 5, 6}},
        };
        for (const Account& a : accounts) {
            users.row({a.login.idQorLogin, QString(a.login.login), passwordDigest(a.login.password), a.state, a.refusal,
                       dbUser, dbPassword});
            if (a.teacherDepartment >= 0) {
                const Position& p = m_positions[size_t(a.teacherDepartment)][size_t(a.teacherIndex)];
                teacherOf.row({a.login.idQorLogin, m_teachers[size_t(p.teacher)].id});
            }
            for (int d : a.departments)
                departmentsOf.row({a.login.idQorLogin, d});
        }
    }

    // Who saves the load of a department: its user's login and id.
    std::pair<QString, int> keeper(int department) const
    {
        switch (department) {
        case 0:
            return {QString(kDemoUser.login), kDemoUser.idQorLogin};
        case 1:
        case 3:
            return {QString(kDemoUser2.login), kDemoUser2.idQorLogin};
        default:
            return {QString(kMethodistUser.login), kMethodistUser.idQorLogin};
        }
    }

    // A moment in the planning season of a year (June to October), never
    // after the day the database is made for.
    QString stamp(Rng& rng, int year) const
    {
        const int start = m_years[size_t(year)].start;
        QDate to(start, 10, 31);
        if (to > m_today)
            to = m_today;
        QDate from(start, 6, 1);
        if (from > to)
            from = to.addDays(-20);
        const QDate day = from.addDays(rng.between(0, int(from.daysTo(to))));
        const QTime time(rng.between(8, 17), rng.between(0, 59), rng.between(0, 59), rng.between(0, 999));
        return QDateTime(day, time).toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
    }

    // -- curriculum ----------------------------------------------------------

    bool inYear(const PlanItem& p, int year) const
    {
        if (p.nextOnly)
            return year == m_current + 1;
        if (m_u.allYears || year == m_current)
            return true;
        return (year == m_current - 1 && p.previous) || (year == m_current + 1 && p.next);
    }

    void writeCurriculum()
    {
        Inserter educ(m_writer, u"educ_sh"_s,
                      {u"id_educ_sh"_s, u"id_a_year"_s, u"id_kafedra"_s, u"id_semester"_s, u"id_speciality"_s,
                       u"id_faculty"_s, u"id_f_educ"_s, u"id_discipline"_s, u"id_examination"_s,
                       u"intermediate_control"_s, u"isSelect"_s, u"p51"_s, u"p52"_s, u"p53"_s, u"srs"_s, u"Krdt"_s,
                       u"id_component"_s, u"id_discipline_modul__fak_rate"_s, u"id_ebe_var"_s});
        for (size_t y = 0; y < m_years.size(); ++y) {
            for (size_t pi = 0; pi < m_u.plan.size(); ++pi) {
                const PlanItem& p = m_u.plan[pi];
                if (!inYear(p, int(y)))
                    continue;
                const int rate = (p.semester + 1) / 2;
                for (int si : p.specialities) {
                    const SpecialitySpec& s = m_u.specialities[size_t(si)];
                    const std::pair<int, int> cohort {si, rate - (int(y) - m_current)};
                    const auto it = m_groupsBy.find(cohort);
                    if (it == m_groupsBy.end())
                        continue; // no group studies it that year
                    Entry e;
                    e.id = int(m_entries.size()) + 1;
                    e.year = int(y);
                    e.item = int(pi);
                    e.speciality = si;
                    e.groups = it->second;
                    if (int(y) == m_current + 1) {
                        const auto extra = m_nextYearGroups.find(cohort);
                        if (extra != m_nextYearGroups.end())
                            e.groups.insert(e.groups.end(), extra->second.begin(), extra->second.end());
                    }
                    const double pr = int(y) == m_current + 1 && !std::isnan(p.nextPr) ? p.nextPr : p.pr;
                    const int fakRate = p.modul ? p.department * int(m_u.faculties.size()) + s.faculty + 1 : 0;
                    educ.row({e.id, m_years[y].id, p.department + 1, p.semester, si + 1, s.faculty + 1, s.fEduc,
                              m_disciplineIds.at(p.discipline), p.exam, p.intermediate ? 1 : 0, p.elective ? 1 : 0,
                              num(p.lk), num(p.lb), num(pr), num(p.srs), p.krdt, p.elective ? 3 : (p.modul ? 1 : 2),
                              key(fakRate), key(p.ebe)});
                    m_entries.push_back(std::move(e));
                }
            }
        }
    }

    // -- regular load ----------------------------------------------------------

    // Teachers who may take load of a department in a year: everybody with a
    // position there, and for past years also those who have left since.
    std::vector<Position> pool(int department, int year) const
    {
        std::vector<Position> out;
        for (const Position& p : m_positions[size_t(department)])
            if (p.kind != 5 || year < m_current)
                out.push_back(p);
        return out;
    }
    static int typeOfHours(int kind) { return kind == 2 ? 3 : (kind == 3 ? 2 : 1); }
    bool distributed(const Entry& e, Rng& rng) const
    {
        const PlanItem& p = m_u.plan[size_t(e.item)];
        if (e.year < m_current)
            return true;
        if (e.year == m_current)
            return m_u.small ? p.distributed : rng.chance(m_u.distributedNow);
        return !m_u.small && rng.chance(m_u.distributedNext);
    }

    void writeLoad()
    {
        Rng rng = m_rng.fork(6);
        QStringList columns = {u"id_mivo"_s, u"id_educ_sh"_s, u"id_teacher"_s, u"id_group"_s};
        columns << kHourColumns;
        columns << u"QOR_user"_s << u"QOR_update"_s << u"isKPV"_s << u"id_type_chasov"_s << u"plan_fakt"_s
                << u"id_ebe_var"_s << u"beg_nedel"_s << u"end_nedel"_s << u"Vedomost"_s;
        Inserter load(m_writer, u"MIVO"_s, columns);
        Inserter examiners(m_writer, u"MIVO_examenator"_s,
                           {u"id_MIVO_examenator"_s, u"id_educ_sh"_s, u"id_MIVO"_s, u"id_teacher"_s, u"chasy"_s,
                            u"examenator_vedomost"_s, u"id_QOR_user"_s, u"QOR_date"_s});
        int loadId = 0, examinerId = 0;
        const int entryCount = int(m_entries.size());

        for (int ei = 0; ei < entryCount; ++ei) {
            if (ei % 2000 == 0 && entryCount > 0)
                stage(30 + 25 * ei / entryCount, u"Нагрузка"_s);
            const Entry& e = m_entries[size_t(ei)];
            const PlanItem& p = m_u.plan[size_t(e.item)];
            if (p.elective || !distributed(e, rng))
                continue;
            const std::pair<QString, int> keeps = keeper(p.department);
            const QString& user = keeps.first;
            const int userId = keeps.second;
            const std::vector<Position> teachers = pool(p.department, e.year);
            if (teachers.empty())
                continue;
            // Lecturers come from the first part of the staff list, the
            // others lead practical classes.
            const int lecturers = std::max(1, int(teachers.size()) * 2 / 5);
            Position lecturer = teachers[size_t(rng.between(0, lecturers - 1))];
            const int offset = rng.between(0, int(teachers.size()) - 1);
            const int rate = (p.semester + 1) / 2;
            const int ebe = p.ebe; // 0 when the entry has no grading scale
            const double coefficient = p.intermediate ? 0.25 : (p.exam == 1 ? 0.5 : 0.35);
            const bool hasLectures = !std::isnan(p.lk) && p.lk > 0;
            // The first past lectures of a department are read by the
            // teacher who has left it since, so that old load shows him.
            if (e.year < m_current && hasLectures && !m_formerLecturer.count(p.department)) {
                for (const Position& t : teachers)
                    if (t.kind == 5) {
                        lecturer = t;
                        m_formerLecturer.insert(p.department);
                        break;
                    }
            }
            const int groups = int(e.groups.size());
            // Lectures go to the stream: every group, except that the last of
            // three or more is often still waiting to be added to it.
            const int lectureGroups = groups >= 3 && (m_u.small || rng.chance(0.3)) ? groups - 1 : groups;
            int lecturerRow = 0, firstSheetRow = 0, students = 0;

            // A row of the plan; in a past year often followed by the row of
            // what was done (plan_fakt 1), which keeps no grade sheet.
            auto writeOne = [&](const Position& t, int group, const Hours& h, bool sheet, int planFakt) {
                QVariantList v;
                v.reserve(columns.size());
                v << ++loadId << e.id << m_teachers[size_t(t.teacher)].id << m_groups[size_t(group)].id;
                for (int k = 0; k < HourCount; ++k) {
                    // Fields left untouched keep the defaults of the table.
                    if (std::isnan(h[size_t(k)]) && (k == nLk || k == provReyt))
                        v << 0.0;
                    else
                        v << num(h[size_t(k)]);
                }
                const bool weeks = rng.chance(0.3);
                v << user << stamp(rng, e.year) << 0 << typeOfHours(t.kind) << planFakt << ebe
                  << (weeks ? QVariant(1) : QVariant()) << (weeks ? QVariant(p.semester % 2 ? 17 : 18) : QVariant())
                  << (sheet ? 1 : 0);
                load.row(v);
                return loadId;
            };
            auto write = [&](const Position& t, int group, const Hours& h, bool sheet) {
                const int id = writeOne(t, group, h, sheet, 0);
                if (e.year < m_current && rng.chance(m_u.factShare)) {
                    Hours done = h;
                    if (!std::isnan(done[provReyt]) && rng.chance(0.3))
                        done[provReyt] = round2(done[provReyt] * 0.9);
                    writeOne(t, group, done, false, 1);
                }
                return id;
            };

            for (int gi = 0; gi < groups; ++gi) {
                const int group = e.groups[size_t(gi)];
                const Group& g = m_groups[size_t(group)];
                const int n = studying(g, rate);
                students += n;
                const bool lectureHere = hasLectures && gi < lectureGroups;
                Position practical = teachers[size_t((offset + gi) % int(teachers.size()))];
                // A group still outside the lecture stream is not taught by
                // the lecturer either: it is what the stream dialog offers.
                if (hasLectures && !lectureHere && practical.teacher == lecturer.teacher && teachers.size() > 1)
                    practical = teachers[size_t((offset + gi + 1) % int(teachers.size()))];

                Hours main = noHours();
                if (!std::isnan(p.pr))
                    main[nPr] = p.pr;
                if (!std::isnan(p.lb) && std::isnan(p.pr))
                    main[nLb] = p.lb;
                main[provReyt] = round2(coefficient * n);
                if (!std::isnan(p.srs))
                    main[srsPriemKontrol] = round2(p.srs * 0.1);
                if (p.exam == 1)
                    main[groupKonsult] = 2;
                if (rng.chance(0.3))
                    main[indivKonsult] = round2(0.2 * n);
                if (rng.chance(0.25))
                    main[interactive] = round2((std::isnan(main[nPr]) ? 18 : main[nPr]) * 0.2);
                if (rng.chance(0.15)) {
                    main[online] = 4;
                    main[offline] = 2;
                }
                if (rng.chance(0.1))
                    main[irs] = 2;

                if (lectureHere && practical.teacher == lecturer.teacher) {
                    main[nLk] = p.lk;
                    const int id = write(practical, group, main, true);
                    lecturerRow = lecturerRow ? lecturerRow : id;
                    firstSheetRow = firstSheetRow ? firstSheetRow : id;
                } else {
                    if (lectureHere) {
                        Hours lec = noHours();
                        lec[nLk] = p.lk;
                        const int id = write(lecturer, group, lec, false);
                        lecturerRow = lecturerRow ? lecturerRow : id;
                    }
                    const int id = write(practical, group, main, true);
                    firstSheetRow = firstSheetRow ? firstSheetRow : id;
                }
                // Laboratory work with another teacher when the discipline
                // has both kinds of classes.
                if (!std::isnan(p.lb) && !std::isnan(p.pr)) {
                    Hours lab = noHours();
                    lab[nLb] = p.lb;
                    write(teachers[size_t((offset + gi + 1) % int(teachers.size()))], group, lab, false);
                }
                // Large groups are split in two for practical classes.
                if (n >= 20 && !std::isnan(p.pr)) {
                    Hours half = noHours();
                    half[nPr] = p.pr;
                    if (rng.chance(0.5))
                        half[interactive] = round2(p.pr * 0.1);
                    write(teachers[size_t((offset + gi + 2) % int(teachers.size()))], group, half, false);
                }
            }

            // Examiners of examination disciplines: the lecturer, often
            // joined by the teacher of the first group.
            const bool examined = p.exam == 1 && (e.year < m_current || rng.chance(0.7));
            if (examined) {
                const int mivo = lecturerRow ? lecturerRow : firstSheetRow;
                const Position first = lecturerRow ? lecturer : teachers[size_t(offset % int(teachers.size()))];
                examiners.row({++examinerId, e.id, mivo, m_teachers[size_t(first.teacher)].id, round2(0.33 * students),
                               1, userId, stamp(rng, e.year)});
                if (rng.chance(0.5) && groups > 0) {
                    const Position second = teachers[size_t(offset % int(teachers.size()))];
                    if (second.teacher != first.teacher)
                        examiners.row({++examinerId, e.id, firstSheetRow, m_teachers[size_t(second.teacher)].id,
                                       round2(0.17 * students), 0, userId, stamp(rng, e.year)});
                }
            }
        }
    }

    // -- electives -------------------------------------------------------------

    void writeElectives()
    {
        Rng rng = m_rng.fork(7);
        QStringList columns = {u"id_mivoKrdt"_s,     u"id_f_educ"_s,   u"id_o_z"_s,         u"id_a_year"_s,
                               u"id_w_s"_s,          u"id_semester"_s, u"id_kafedra"_s,     u"id_teacher"_s,
                               u"id_discipline"_s,   u"kredit"_s,      u"id_examination"_s, u"subgroup"_s,
                               u"id_vid_zaniatiy"_s, u"id_ebe_var"_s,  u"plan_fakt"_s,      u"id_type_chasov"_s};
        columns << kHourColumns;
        columns << u"QOR_user"_s << u"QOR_update"_s << u"tempUpdated"_s << u"dop_potokname"_s << u"Vedomost"_s;
        Inserter rows(m_writer, u"MIVOkrdt"_s, columns);
        Inserter counts(m_writer, u"MIVO_krdt_kolst"_s,
                        {u"id_mivo_krdt_kolst"_s, u"id_mivokrdt"_s, u"id_faculty"_s, u"kol_b"_s, u"kol_k"_s,
                         u"id_a_year"_s, u"id_kafedra"_s, u"id_teacher"_s, u"id_discipline"_s, u"subgroup"_s,
                         u"id_examination"_s, u"id_w_s"_s, u"id_vid_zaniatiy"_s});
        Inserter registrations(m_writer, u"DisciplineForStudent"_s,
                               {u"id_dfs"_s, u"id_student"_s, u"id_ins_year"_s, u"id_ins_semester"_s,
                                u"id_discipline"_s, u"id_teacher"_s, u"id_examination"_s, u"subgroup"_s});
        int rowId = 0, countId = 0, registrationId = 0;
        std::set<int> withStreams; // teachers who have an elective stream

        // The entries of one elective in one year, one per speciality.
        std::map<std::pair<int, int>, std::vector<int>> offers;
        for (size_t ei = 0; ei < m_entries.size(); ++ei) {
            const Entry& e = m_entries[ei];
            const PlanItem& p = m_u.plan[size_t(e.item)];
            if (p.elective && !p.showcase && e.year <= m_current)
                offers[{e.year, e.item}].push_back(int(ei));
        }
        int done = 0;
        for (const auto& [offerKey, entries] : offers) {
            if (++done % 500 == 0)
                stage(55 + 10 * done / int(offers.size()), u"Дисциплины по выбору"_s);
            const int year = offerKey.first;
            const PlanItem& p = m_u.plan[size_t(offerKey.second)];
            const int rate = (p.semester + 1) / 2;
            const int discipline = m_disciplineIds.at(p.discipline);
            const QString user = keeper(p.department).first;

            // Streams: full-time groups, a few at a time, faculty by faculty,
            // or halves of groups.
            std::vector<std::vector<StreamPart>> streams;
            for (int ei : entries) {
                const Entry& e = m_entries[size_t(ei)];
                if (m_u.specialities[size_t(e.speciality)].fEduc != 1)
                    continue;
                std::vector<StreamPart> current;
                for (int group : e.groups) {
                    if (m_u.groupsPerStream == 0) {
                        streams.push_back({{group, 0}});
                        streams.push_back({{group, 1}});
                        continue;
                    }
                    current.push_back({group, -1});
                    if (int(current.size()) == m_u.groupsPerStream) {
                        streams.push_back(current);
                        current.clear();
                    }
                }
                if (!current.empty())
                    streams.push_back(current);
            }
            if (streams.empty())
                continue;
            const std::vector<Position> teachers = pool(p.department, year);
            if (teachers.empty())
                continue;
            const int teacherCount = std::min(
                int(teachers.size()), streams.size() >= 2 ? (m_u.small ? 2 : std::max(2, int(streams.size()) / 3)) : 1);
            std::vector<Position> chosen;
            const int first = rng.between(0, int(teachers.size()) - 1);
            for (int k = 0; k < teacherCount; ++k)
                chosen.push_back(teachers[size_t((first + k) % int(teachers.size()))]);
            std::vector<int> numbers(chosen.size(), 0);
            std::vector<int> lastFaculty(chosen.size(), -1); // of the teacher's latest stream
            // The second teacher has one more stream, planned but with no
            // student registered yet.
            if (chosen.size() >= 2)
                streams.push_back({});

            for (size_t si = 0; si < streams.size(); ++si) {
                const std::vector<StreamPart>& groups = streams[si];
                const size_t who = groups.empty() ? 1 : si % chosen.size();
                const Position& t = chosen[who];
                const int teacherId = m_teachers[size_t(t.teacher)].id;
                withStreams.insert(teacherId);
                const int number = ++numbers[who];
                // Students of the stream's groups who registered.
                std::map<int, std::pair<int, int>> perFaculty; // faculty -> budget, contract
                int registered = 0;
                for (const StreamPart& part : groups) {
                    const Group& g = m_groups[size_t(part.group)];
                    auto& fc = perFaculty[g.faculty];
                    for (size_t k = 0; k < g.students.size(); ++k) {
                        const Student& s = g.students[k];
                        const bool active = s.leaveRate == 0 || rate < s.leaveRate;
                        if (part.half >= 0 && int(k % 2) != part.half)
                            continue;
                        if (!active || !rng.chance(m_u.registerShare))
                            continue;
                        registrations.row({++registrationId, s.id, m_years[size_t(year)].id, p.semester, discipline,
                                           teacherId, p.exam, number});
                        ++registered;
                        (s.bk == 1 ? fc.first : fc.second) += 1;
                    }
                }
                int facultyOfStream
                    = groups.empty() ? lastFaculty[who] : m_groups[size_t(groups.front().group)].faculty;
                if (facultyOfStream < 0)
                    facultyOfStream = m_u.specialities[size_t(m_entries[size_t(entries.front())].speciality)].faculty;
                lastFaculty[who] = facultyOfStream;
                QString name = m_u.faculties[size_t(facultyOfStream)].tag + QString::number(number) + u", "_s
                    + QString::number(rate) + u"-курс, "_s;
                if (groups.empty()) {
                    name += u"дополнительный набор"_s;
                    perFaculty[facultyOfStream] = {8, 2};
                } else {
                    QStringList numbersOfGroups;
                    for (const StreamPart& part : groups)
                        numbersOfGroups << QString::number(m_groups[size_t(part.group)].number);
                    name += numbersOfGroups.join(u',') + u" -группа"_s;
                    if (groups.size() == 1 && groups.front().half >= 0)
                        name += u", %1 подгруппа"_s.arg(groups.front().half + 1);
                }

                // One row with everything, or a lecture row and a practical one.
                const bool hasLectures = !std::isnan(p.lk);
                const bool split = hasLectures && rng.chance(0.5);
                const double coefficient = p.exam == 1 ? 0.5 : 0.35;
                const int planFakt = year < m_current && rng.chance(0.5) ? 1 : 0;
                int firstRow = 0, firstKind = 0;
                auto write = [&](int kind, const Hours& h) {
                    QVariantList v;
                    v.reserve(columns.size());
                    v << ++rowId << 1 << 0 << m_years[size_t(year)].id << (p.semester % 2 ? 1 : 2) << p.semester
                      << p.department + 1 << teacherId << discipline << p.krdt << p.exam << number << kind
                      << (p.ebe > 0 ? p.ebe : 1) << planFakt << typeOfHours(t.kind);
                    for (int k = 0; k < HourCount; ++k)
                        v << num(h[size_t(k)]);
                    v << user << stamp(rng, year) << 0 << name << (kind == 2 ? 1 : 0);
                    rows.row(v);
                    if (!firstRow) {
                        firstRow = rowId;
                        firstKind = kind;
                    }
                };
                Hours practical = noHours();
                practical[nPr] = p.pr;
                practical[provReyt] = round2(coefficient * registered);
                if (split) {
                    Hours lecture = noHours();
                    lecture[nLk] = p.lk;
                    write(1, lecture);
                    write(2, practical);
                } else {
                    if (hasLectures)
                        practical[nLk] = p.lk;
                    write(2, practical);
                }
                for (const auto& [faculty, bk] : perFaculty)
                    counts.row({++countId, firstRow, faculty + 1, bk.first, bk.second, m_years[size_t(year)].id,
                                p.department + 1, teacherId, discipline, number, p.exam, p.semester % 2 ? 1 : 2,
                                firstKind});
            }
        }

        // The showcase electives: for the full-time speciality one stream of
        // a teacher without any other stream, with exactly twelve students
        // registered and a lecture row and a practical row under the same
        // stream number; for the extramural speciality (o_z 1) a second
        // stream of the same teacher that nobody has registered for yet.
        for (size_t pi = 0; pi < m_u.plan.size(); ++pi) {
            const PlanItem& p = m_u.plan[pi];
            if (!p.showcase)
                continue;
            const int year = m_current;
            const int rate = (p.semester + 1) / 2;
            const int halfYear = p.semester % 2 ? 1 : 2;
            const int discipline = m_disciplineIds.at(p.discipline);
            const QString user = keeper(p.department).first;
            int teacherId = 0;
            int kind = 1;
            for (const Position& t : pool(p.department, year)) {
                const int id = m_teachers[size_t(t.teacher)].id;
                if (t.kind == 1 && !withStreams.count(id)) {
                    teacherId = id;
                    kind = t.kind;
                }
            }
            if (!teacherId)
                continue;
            withStreams.insert(teacherId);
            int number = 0;
            for (int si : p.specialities) {
                const SpecialitySpec& speciality = m_u.specialities[size_t(si)];
                const auto groups = m_groupsBy.find({si, rate});
                if (groups == m_groupsBy.end())
                    continue;
                ++number;
                const bool fullTime = speciality.fEduc == 1;
                const int oz = fullTime ? 0 : 1;
                int budget = 0, contract = 0;
                QStringList numbersOfGroups;
                if (fullTime) {
                    int registered = 0;
                    for (int gi : groups->second) {
                        const Group& g = m_groups[size_t(gi)];
                        const int before = registered;
                        for (const Student& st : g.students) {
                            if (registered == 12)
                                break;
                            if (st.leaveRate != 0 && rate >= st.leaveRate)
                                continue;
                            registrations.row({++registrationId, st.id, m_years[size_t(year)].id, p.semester,
                                               discipline, teacherId, p.exam, number});
                            ++registered;
                            (st.bk == 1 ? budget : contract) += 1;
                        }
                        if (registered > before)
                            numbersOfGroups << QString::number(g.number);
                    }
                } else {
                    contract = 10;
                }
                const QString name = m_u.faculties[size_t(speciality.faculty)].tag + QString::number(number) + u", "_s
                    + QString::number(rate) + u"-курс, "_s
                    + (fullTime ? numbersOfGroups.join(u',') + u" -группа"_s : u"заочная форма"_s);
                int firstRow = 0;
                auto write = [&](int vid, const Hours& h) {
                    QVariantList v;
                    v << ++rowId << speciality.fEduc << oz << m_years[size_t(year)].id << halfYear << p.semester
                      << p.department + 1 << teacherId << discipline << p.krdt << p.exam << number << vid << p.ebe << 0
                      << typeOfHours(kind);
                    for (int k = 0; k < HourCount; ++k)
                        v << num(h[size_t(k)]);
                    v << user << stamp(rng, year) << 0 << name << (vid == 2 ? 1 : 0);
                    rows.row(v);
                    if (!firstRow)
                        firstRow = rowId;
                };
                Hours practical = noHours();
                practical[nPr] = p.pr;
                practical[provReyt] = round2(0.35 * (budget + contract));
                if (fullTime) {
                    Hours lecture = noHours();
                    lecture[nLk] = p.lk;
                    write(1, lecture);
                }
                write(2, practical);
                counts.row({++countId, firstRow, speciality.faculty + 1, budget, contract, m_years[size_t(year)].id,
                            p.department + 1, teacherId, discipline, number, p.exam, halfYear, fullTime ? 1 : 2});
            }

            // A second staff teacher of the department has the full-time
            // streams 1, 2 and 5 (3 and 4 were dissolved), planned, with no
            // student registered yet: a new stream of this teacher gets number 6.
            int second = 0;
            for (const Position& t : pool(p.department, year)) {
                const int id = m_teachers[size_t(t.teacher)].id;
                if (t.kind == 1 && id != teacherId) {
                    second = id;
                    break;
                }
            }
            const SpecialitySpec* fullTime = nullptr;
            for (int si : p.specialities)
                if (m_u.specialities[size_t(si)].fEduc == 1)
                    fullTime = &m_u.specialities[size_t(si)];
            if (!second || !fullTime)
                continue;
            withStreams.insert(second);
            const QString tag = m_u.faculties[size_t(fullTime->faculty)].tag;
            const struct {
                int number, budget, contract;
                const char16_t* groups;
            } planned[] = {{1, 8, 2, u"1 -группа"}, {2, 6, 4, u"2 -группа"}, {5, 5, 0, u"дополнительный набор"}};
            for (const auto& stream : planned) {
                Hours practical = noHours();
                practical[nPr] = p.pr;
                QVariantList v;
                v << ++rowId << fullTime->fEduc << 0 << m_years[size_t(year)].id << halfYear << p.semester
                  << p.department + 1 << second << discipline << p.krdt << p.exam << stream.number << 2 << p.ebe << 0
                  << typeOfHours(1);
                for (int k = 0; k < HourCount; ++k)
                    v << num(practical[size_t(k)]);
                const QString name = tag + QString::number(stream.number) + u", "_s + QString::number(rate)
                    + u"-курс, "_s + str(stream.groups);
                v << user << stamp(rng, year) << 0 << name << 1;
                rows.row(v);
                counts.row({++countId, rowId, fullTime->faculty + 1, stream.budget, stream.contract,
                            m_years[size_t(year)].id, p.department + 1, second, discipline, stream.number, p.exam,
                            halfYear, 2});
            }

            // The same teacher's extramural stream 1: streams are numbered
            // apart for each form of study, so it shares its number with
            // the full-time stream 1. Four extramural students registered
            // for it and nobody for the full-time one: each stream's count
            // must tell the forms of study apart.
            int extramural = -1;
            for (int si : p.specialities)
                if (m_u.specialities[size_t(si)].fEduc != 1)
                    extramural = si;
            const auto extramuralGroups = m_groupsBy.find({extramural, rate});
            if (extramural < 0 || extramuralGroups == m_groupsBy.end())
                continue;
            const SpecialitySpec& ez = m_u.specialities[size_t(extramural)];
            Rng extra = m_rng.fork(70);
            int budget = 0, contract = 0;
            for (int gi : extramuralGroups->second)
                for (const Student& st : m_groups[size_t(gi)].students) {
                    if (budget + contract == 4)
                        break;
                    if (st.leaveRate != 0 && rate >= st.leaveRate)
                        continue;
                    registrations.row({++registrationId, st.id, m_years[size_t(year)].id, p.semester, discipline,
                                       second, p.exam, 1});
                    (st.bk == 1 ? budget : contract) += 1;
                }
            Hours practical = noHours();
            practical[nPr] = p.pr;
            practical[provReyt] = round2(0.35 * (budget + contract));
            QVariantList v;
            v << ++rowId << ez.fEduc << 1 << m_years[size_t(year)].id << halfYear << p.semester << p.department + 1
              << second << discipline << p.krdt << p.exam << 1 << 2 << p.ebe << 0 << typeOfHours(1);
            for (int k = 0; k < HourCount; ++k)
                v << num(practical[size_t(k)]);
            v << user << stamp(extra, year) << 0
              << QString(m_u.faculties[size_t(ez.faculty)].tag + u"1, "_s + QString::number(rate)
                         + u"-курс, заочная форма"_s)
              << 1;
            rows.row(v);
            counts.row({++countId, rowId, ez.faculty + 1, budget, contract, m_years[size_t(year)].id,
                        p.department + 1, second, discipline, 1, p.exam, halfYear, 2});
        }
    }

    // -- marks -----------------------------------------------------------------

    // Marks come from the teacher who keeps the grade sheet of a group (the
    // load row with Vedomost set), one for each student studying then: for
    // every entry of the past years (with a mark of the mid-term attestation
    // as well), and this year for the credits of the autumn already taken.
    void writeMarks()
    {
        const QString select = uR"(
INSERT INTO mark_mag (id_educ_sh, id_teacher, id_student, mark)
SELECT v.id_educ_sh, v.id_teacher, mt.id_student,
       CASE WHEN e.id_examination = 2 THEN 1
            ELSE 3 + ((mt.id_student * 7919 + v.id_educ_sh * 104729 + ?) % 3) END
  FROM MIVO AS v
  JOIN educ_sh AS e ON e.id_educ_sh = v.id_educ_sh
  JOIN semester AS s ON s.id_semester = e.id_semester
  JOIN movement_t AS mt ON mt.id_group = v.id_group AND mt.id_rate = s.id_rate AND mt.id_leave = 1
 WHERE v.Vedomost = 1 AND e.isSelect = 0 AND %1
 ORDER BY v.id_mivo, mt.id_student)"_s;
        const int current = m_years[size_t(m_current)].id;
        const int salt = int(m_options.seed % 1000);
        m_writer.execWith(
            select.arg(u"(e.id_a_year < ? OR (e.id_a_year = ? AND s.id_w_s = 1 AND e.id_examination = 2))"_s),
            {salt, current, current});
        stage(84, u"Оценки"_s);
        m_writer.execWith(select.arg(u"e.id_a_year < ?"_s), {salt + 1, current});
    }

    DemoOptions m_options;
    Writer& m_writer;
    std::function<void(int, const QString&)> m_progress;
    Rng m_rng;
    QDate m_today;
    UniversitySpec m_u;
    QStringList m_schema;

    std::vector<Year> m_years;
    int m_current = 0;
    std::map<QString, int> m_disciplineIds;
    std::vector<Group> m_groups;
    std::map<std::pair<int, int>, std::vector<int>> m_groupsBy; // (speciality, course now) -> groups
    // Groups that study only from the next year on, with the groups of the
    // same year of study then: (speciality, course now) -> groups.
    std::map<std::pair<int, int>, std::vector<int>> m_nextYearGroups;
    std::vector<Teacher> m_teachers;
    std::vector<std::vector<Position>> m_positions; // by department
    std::vector<Entry> m_entries;
    std::set<int> m_formerLecturer; // departments whose departed teacher has lectures in past load
};

} // namespace

namespace {

// The named facts of the small demo hold in the database just made.
void checkFacts(QSqlDatabase db)
{
    using namespace facts;
    const auto scalar = [&](const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    };
    const struct {
        QString what;
        QString sql;
        QVariant expected;
    } checks[] = {
        {u"полугодия"_s,
         u"SELECT group_concat(id_w_s || '=' || p42, ';') FROM (SELECT * FROM w_s WHERE id_w_s IN (%1, %2) "
         "ORDER BY id_w_s)"_s.arg(kAutumnHalfYear)
             .arg(kSpringHalfYear),
         u"%1=Осеннее полугодие;%2=Весеннее полугодие"_s.arg(kAutumnHalfYear).arg(kSpringHalfYear)},
        {u"пропедевтика"_s,
         u"SELECT d.discipline || '/' || e.id_semester || '/' || e.id_kafedra || '/' || e.id_a_year FROM educ_sh e "
         "JOIN discipline d ON d.id_discipline = e.id_discipline WHERE e.id_educ_sh = %1"_s.arg(kPropaedeutics),
         u"Пропедевтика внутренних болезней/%1/%2/%3"_s.arg(kSemester6).arg(kDemoKafedraId).arg(kCurrentYearId)},
        {u"группа М-301"_s, u"SELECT p20 || '/' || id_faculty FROM [group] WHERE id_group = %1"_s.arg(kGroupM301),
         QString(kGroupM301Name.toString() + u"/%1"_s.arg(kFacultyOfSemester6))},
        {u"строки нагрузки М-301"_s,
         u"SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2"_s.arg(kPropaedeutics).arg(kGroupM301), 2},
        {u"экзамен без оценок"_s,
         u"SELECT e.id_semester || '/' || (SELECT COUNT(*) FROM mark_mag m WHERE m.id_educ_sh = e.id_educ_sh) "
         "FROM educ_sh e WHERE e.id_educ_sh = %1"_s.arg(kExamWithoutMarks),
         u"%1/0"_s.arg(kSemester7)},
        {u"зачёт с оценками"_s,
         u"SELECT e.id_semester || '/' || ((SELECT COUNT(*) FROM mark_mag m WHERE m.id_educ_sh = e.id_educ_sh) > 0) "
         "FROM educ_sh e WHERE e.id_educ_sh = %1"_s.arg(kCreditWithMarks),
         u"%1/1"_s.arg(kSemester7)},
    };
    for (const auto& c : checks) {
        const QVariant got = scalar(c.sql);
        if (got.toString() != c.expected.toString())
            throw DbError(u"Демонстрационная база не совпадает с описанием (%1): %2 вместо %3"_s.arg(
                c.what, got.toString(), c.expected.toString()));
    }
}

} // namespace

void createDemoDatabase(const QString& file, const DemoOptions& options,
                        const std::function<void(int percent, const QString& stage)>& progress)
{
    initDemoResources();
    if (file.isEmpty())
        throw DbError(u"Не указан файл демонстрационной базы"_s);
    if (QFileInfo::exists(file) && !options.overwrite)
        throw DbError(u"Файл %1 уже существует; демонстрационная база не создана"_s.arg(file));
    if (options.scale < 0)
        throw DbError(u"Масштаб демонстрационной базы не может быть отрицательным"_s);
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        throw DbError(u"Не удалось создать папку %1"_s.arg(info.absolutePath()));

    // Built beside the target and renamed at the end, so that a failed run
    // leaves neither a half-made file nor a damaged earlier one.
    const QString part = file + u".part"_s;
    QFile::remove(part);
    try {
        {
            Writer writer(part);
            writer.exec(u"PRAGMA journal_mode = OFF"_s);
            writer.exec(u"PRAGMA synchronous = OFF"_s);
            writer.exec(u"PRAGMA temp_store = MEMORY"_s);
            writer.exec(u"PRAGMA cache_size = -262144"_s);
            writer.exec(u"PRAGMA locking_mode = EXCLUSIVE"_s);
            writer.exec(u"BEGIN"_s);
            Generator generator(options, writer, progress);
            generator.run();
            writer.exec(u"COMMIT"_s);
            if (options.scale == 0)
                checkFacts(writer.db());
        }
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw DbError(u"Не удалось заменить файл %1"_s.arg(file));
        if (!QFile::rename(part, file))
            throw DbError(u"Не удалось записать файл %1"_s.arg(file));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

} // namespace mivo::db::demo
