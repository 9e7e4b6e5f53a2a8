#include "support/embedded_fixture.h"

#include "db/db_error.h"
#include "db/embedded/tsql_rewriter.h"
#include "support/schema_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace mivo::test {

namespace {

// Rows of our own on top of the demo schema. The procedures are simple
// stand-ins with the parameters the program passes; a few more exercise the
// procedure machinery itself.
const char kFixtureRows[] = R"SQL(
INSERT INTO sys_logins VALUES ('mivo_app', 'App#1'), ('mivo_user', 'User#2');

INSERT INTO sys_functions VALUES ('GetTFIO_with_pps', 'kind_below, id_kafedra',
 'SELECT t.id_teacher, t.t_fio FROM t_fio AS t WHERE t.id_teacher IN (SELECT p.id_teacher FROM pps AS p
  WHERE p.id_kafedra = :id_kafedra AND p.id_pps_kind < :kind_below) ORDER BY t.t_fio');

INSERT INTO sys_procedures VALUES
('SP_discipline_educ_sh_select', 'id_a_year, id_kafedra, id_semester, id_faculty',
 'SELECT e.id_educ_sh, e.id_discipline, d.discipline, e.id_examination, x.p30, e.intermediate_control
  FROM educ_sh AS e JOIN discipline AS d ON d.id_discipline = e.id_discipline
  LEFT JOIN examination AS x ON x.id_examination = e.id_examination
  WHERE e.id_a_year = :id_a_year AND e.id_kafedra = :id_kafedra AND e.id_semester = :id_semester
    AND e.id_faculty = :id_faculty AND e.isSelect = 0 ORDER BY d.discipline'),
('SP_discipline_educ_sh_select_kpv', 'id_a_year, id_kafedra, id_semester, id_faculty',
 'SELECT e.id_educ_sh, e.id_discipline, d.discipline, e.id_examination, x.p30, e.intermediate_control,
         e.id_f_educ, 0 AS o_z, e.Krdt
  FROM educ_sh AS e JOIN discipline AS d ON d.id_discipline = e.id_discipline
  LEFT JOIN examination AS x ON x.id_examination = e.id_examination
  WHERE e.id_a_year = :id_a_year AND e.id_kafedra = :id_kafedra AND e.id_semester = :id_semester
    AND e.id_faculty = :id_faculty AND e.isSelect = 1 ORDER BY d.discipline'),
('SP_Group_all', 'id_educ_sh, id_teacher',
 'SELECT g.p20, g.id_group FROM educ_sh AS e JOIN semester AS s ON s.id_semester = e.id_semester
  JOIN g_r_y AS r ON r.id_a_year = e.id_a_year AND r.id_rate = s.id_rate
  JOIN [group] AS g ON g.id_group = r.id_group AND g.id_faculty = e.id_faculty
  WHERE e.id_educ_sh = :id_educ_sh AND g.id_group NOT IN
        (SELECT id_group FROM MIVO WHERE id_educ_sh = :id_educ_sh AND id_teacher = :id_teacher)
  ORDER BY g.id_sub_group_int'),
('CreateGroupsMIVO', 'id_educ_sh, id_teacher, id_group, QOR_user',
 'INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, QOR_user) VALUES (:id_educ_sh, :id_teacher, :id_group, :QOR_user)'),
('UpdateGroupsMIVO_n_lk', 'id_educ_sh, id_teacher, id_group, QOR_user, n_lk',
 'UPDATE MIVO SET n_lk = :n_lk, QOR_user = :QOR_user
  WHERE id_educ_sh = :id_educ_sh AND id_teacher = :id_teacher AND id_group = :id_group'),
('GetKPVMIVO', 'id_kafedra, id_a_year, id_w_s, id_discipline, id_teacher, id_examination, id_o_z, kredit,
                id_f_educ, id_faculty, id_semester, id_educ_sh',
 'SELECT subgroup AS subGroup, ''Поток '' || subgroup AS subgroup_name FROM MIVOkrdt
  WHERE id_kafedra = :id_kafedra AND id_a_year = :id_a_year AND id_w_s = :id_w_s
    AND id_discipline = :id_discipline AND id_teacher = :id_teacher AND id_examination = :id_examination
    AND id_o_z = :id_o_z AND kredit = :kredit AND id_f_educ = :id_f_educ
  GROUP BY subgroup ORDER BY subgroup'),
('SP_insert_MIVOkrdt_MIVO_krdt_kolst', 'id_educ_sh, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher,
   id_discipline, kredit, id_vid_zaniatiy, subgroup, QOR_user, id_examination, plan_fakt, id_o_z, id_f_educ,
   id_ebe_var, dop_potokname, id_faculty',
 'INSERT INTO MIVOkrdt (id_f_educ, id_o_z, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher, id_discipline,
         kredit, id_examination, subgroup, id_vid_zaniatiy, id_ebe_var, plan_fakt, QOR_user, dop_potokname)
  VALUES (:id_f_educ, :id_o_z, :id_a_year, :id_w_s, :id_semester, :id_kafedra, :id_teacher, :id_discipline,
         :kredit, :id_examination, :subgroup, :id_vid_zaniatiy, :id_ebe_var, :plan_fakt, :QOR_user, :dop_potokname);
  INSERT INTO MIVO_krdt_kolst (id_mivokrdt, id_faculty, kol_b, kol_k, id_a_year, id_kafedra, id_teacher,
         id_discipline, subgroup, id_examination, id_w_s, id_vid_zaniatiy)
  VALUES (last_insert_rowid(), :id_faculty, 0, 0, :id_a_year, :id_kafedra, :id_teacher, :id_discipline,
         :subgroup, :id_examination, :id_w_s, :id_vid_zaniatiy)'),
('GET_USER', 'login, pwd, new_pwd, app, ip, host, login2, flag, len',
 'SELECT ''Неверное имя пользователя или пароль'' AS raise_error
  WHERE NOT EXISTS (SELECT 1 FROM QOR_login WHERE login = :login AND pwd_md5 = :pwd);
  UPDATE QOR_login SET last_ip = :ip, last_host = :host WHERE login = :login2;
  SELECT db_user, db_password, id_qor_login, pwd_state, refusal, CAST(:len AS INTEGER) + 17 AS version,
         :new_pwd IS NULL AS plain_login
  FROM QOR_login WHERE login = :login'),
('echo_args', 'a, b, c', 'SELECT :a AS a, :b AS b, :c AS c, typeof(:a) AS a_type'),
('add_discipline', 'id, name, fail',
 'INSERT INTO discipline (id_discipline, discipline) VALUES (:id, :name);
  SELECT ''Ошибка: '' || :name AS raise_error WHERE :fail = 1;
  SELECT id_discipline, discipline FROM discipline WHERE id_discipline = :id'),
('broken_step', 'id',
 'INSERT INTO discipline VALUES (:id, ''первая''); INSERT INTO discipline VALUES (:id, ''вторая'')'),
('two_results', '',
 'SELECT 1 AS first; SELECT 2 AS second, NULL AS raise_error; SELECT NULL AS raise_error;
  UPDATE discipline SET discipline = discipline WHERE id_discipline = 1');

INSERT INTO Kafedra VALUES (1, 'Кафедра информатики'), (2, 'Кафедра экономики');
INSERT INTO t_fio VALUES (10, 'Иванов Иван Иванович', 'Иванов И.И.'), (11, 'Петрова Анна Сергеевна', 'Петрова А.С.'),
  (12, 'Сидоров Олег Петрович', 'Сидоров О.П.'), (13, 'Кузнецова Мария Ильинична', 'Кузнецова М.И.');
INSERT INTO pps VALUES (1, 10, 1, 1), (2, 11, 1, 2), (3, 12, 1, 5), (4, 13, 2, 1);
INSERT INTO QOR_login (id_qor_login, login, pwd_md5, pwd_state, refusal, db_user, db_password)
  VALUES (100, 'ivanov', 'A1B2', 100, '', 'lhun`ts', 'Tqdq"1');
INSERT INTO QORTeacher VALUES (100, 10);
INSERT INTO User_Kafedra VALUES (100, 1), (100, 2);
INSERT INTO VuzDefaults VALUES (21, 'другое'), (22, 'http://reports.example');
INSERT INTO a_year VALUES (1, '2024-2025', 2024, 2024, 0), (2, '2025-2026', 2025, 2025, 1);
INSERT INTO w_s VALUES (1, 'Осеннее полугодие', 1), (2, 'Весеннее полугодие', 2), (3, 'Летний семестр', 3);
INSERT INTO semester VALUES (1, '1 семестр', 1, 1), (2, '2 семестр', 2, 1), (3, '3 семестр', 1, 2),
  (4, '5 семестр', 1, NULL);
INSERT INTO faculty VALUES (1, 'ФИТ', 'Факультет информационных технологий'), (2, 'ЭФ', 'Экономический факультет');
INSERT INTO f_educ VALUES (1, 'Очная'), (2, 'Заочная');
INSERT INTO speciality VALUES (1, '09.03.01', 'Информатика', 1, 1), (2, NULL, 'Экономика', 1, 2);
INSERT INTO com_sfe VALUES (1, 1, 1), (2, 2, 2);
INSERT INTO [group] VALUES (1, 'ИТ-12', 2, 1), (2, 'ИТ-11', 1, 1), (3, 'ЭК-11', 1, 2), (4, 'ИТ-21', 3, 1);
INSERT INTO g_s VALUES (1, 1, 1, 0), (2, 2, 1, 0), (3, 3, 2, 0), (4, 4, 1, 0);
INSERT INTO g_r_y VALUES (1, 1, 2, 1), (2, 2, 2, 1), (3, 3, 2, 1), (4, 4, 2, 2);
INSERT INTO discipline VALUES (1, 'Программирование'), (2, 'Базы данных'), (3, 'Анализ данных (по выбору)');
INSERT INTO examination VALUES (1, 'Экзамен'), (2, 'Зачет');
INSERT INTO component VALUES (1, 'Базовая часть');
INSERT INTO discipline_modul VALUES (1, 'Модуль программирования');
INSERT INTO discipline_modul__fak_rate VALUES (1, 1);
INSERT INTO ebe_var VALUES (1, 'Пятибалльная'), (2, 'Стобалльная');
INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, id_f_educ,
    id_discipline, id_examination, intermediate_control, isSelect, p51, p52, p53, srs, Krdt, id_component,
    id_discipline_modul__fak_rate, id_ebe_var) VALUES
  (1, 2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 36, 18, NULL, 54, 5, 1, 1, 2),
  (2, 2, 1, 1, 2, 2, 1, 2, 2, 1, 0, 18, NULL, 18, 36, 3, NULL, NULL, NULL),
  (3, 2, 1, 1, 1, 1, 1, 3, 1, 0, 1, 30, NULL, 15, 45, 2.5, NULL, NULL, 1),
  (4, 2, 1, 3, 1, 1, 1, 2, 2, 0, 0, 10, NULL, NULL, NULL, 1, NULL, NULL, NULL),
  (5, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 36, NULL, NULL, NULL, 5, NULL, NULL, NULL);
INSERT INTO student VALUES (1, 'Алексеев'), (2, 'Борисова'), (3, 'Волков'), (4, 'Григорьева'), (5, 'Дмитриев');
INSERT INTO movement_t VALUES (1, 1, 1, 1, 1, 1), (2, 2, 1, 1, 1, 1), (3, 3, 1, 1, 1, 2), (4, 4, 1, 1, 2, 1),
  (5, 5, 2, 1, 1, 2);
INSERT INTO MIVO_gr_kolst VALUES (1, 1, 1, 20, 5);
INSERT INTO mark_mag VALUES (1, 1, 11, 1, 5);
INSERT INTO DisciplineForStudent VALUES (1, 1, 2, 1, 3, 10, 1, 1), (2, 2, 2, 1, 3, 10, 1, 1),
  (3, 1, 2, 3, 3, 10, 1, 1), (4, 3, 2, 1, 3, 10, 1, 2), (5, 4, 2, 2, 3, 10, 1, 1);
INSERT INTO TypeChasov VALUES (1, 'Основные'), (2, 'Почасовые');
INSERT INTO mivo_elements VALUES (1, 'n_lk', 'Лекционные часы', 1, 1, NULL, 'Лекц.'),
  (2, 'gr_kons', 'Групповые консультации', 0, 2, NULL, 'Гр.конс.');
INSERT INTO vid_zaniatiy VALUES (1, 'Лекции'), (2, 'Практические занятия');
INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_pr, QOR_user, id_ebe_var) VALUES
  (1, 1, 10, 1, 36, 18, 'ivanov', 2), (2, 1, 11, 1, 0, 18, 'ivanov', 2), (3, 1, 10, 2, 36, NULL, 'ivanov', 2),
  (4, 2, 10, 3, 18, 18, 'ivanov', NULL);
INSERT INTO MIVO_examenator VALUES (1, 1, 1, 11, 4, 1, 100, '2025-10-01T10:00:00.000');
INSERT INTO MIVOkrdt (id_mivoKrdt, id_f_educ, id_o_z, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher,
    id_discipline, kredit, id_examination, subgroup, id_vid_zaniatiy, id_ebe_var, plan_fakt, id_type_chasov, n_lk,
    dop_potokname) VALUES
  (1, 1, 0, 2, 1, 1, 1, 10, 3, 2.5, 1, 1, 1, 1, 0, 1, 30, 'Поток ИТ'),
  (2, 1, 0, 2, 1, 1, 1, 10, 3, 2.5, 1, 2, 2, 1, 0, 1, 15, 'Поток ЭК'),
  (3, 1, 0, 2, 1, 1, 1, 10, 3, 2.5, 1, 5, 1, 1, 0, 1, NULL, NULL);
INSERT INTO MIVO_krdt_kolst (id_mivo_krdt_kolst, id_mivokrdt, id_faculty, kol_b, kol_k, id_a_year, id_kafedra,
    id_teacher, id_discipline, subgroup, id_examination, id_w_s, id_vid_zaniatiy) VALUES
  (1, 1, 1, 10, 2, 2, 1, 10, 3, 1, 1, 1, 1),
  (2, 3, 2, 3, 0, 2, 1, 10, 3, 5, 1, 1, 1),
  (3, 2, 2, 4, 1, 2, 1, 10, 3, 1, 1, 1, 1);
)SQL";

} // namespace

void runStatements(const QString& file, const QString& script)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        if (!database.open())
            throw db::DbError(database.lastError().text());
        QSqlQuery q(database);
        for (const QString& statement : db::embedded::splitStatements(script))
            if (!q.exec(statement))
                throw db::DbError(q.lastError().databaseText() + QStringLiteral(" in: ") + statement);
    }
    QSqlDatabase::removeDatabase(name);
}

void createEmbeddedFixture(const QString& file)
{
    createSchemaDatabase(file);
    runStatements(file, QString::fromUtf8(kFixtureRows));
}

} // namespace mivo::test
