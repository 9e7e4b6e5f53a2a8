-- Schema of the embedded demo database. It mirrors the part of the
-- university database (catalogue QOR) that this program reads and writes.
-- Names are the database's own. Booleans are INTEGER 0/1, dates and times
-- are ISO 8601 text.

-- Accounts the embedded server accepts when a connection is opened
-- (the first account from the settings file and the per-user accounts that
-- GET_USER hands out).
CREATE TABLE sys_logins (
    name      TEXT PRIMARY KEY,
    password  TEXT NOT NULL
);

-- Stored procedures and table-valued functions. params: comma-separated
-- parameter names in positional order (without @). body: SQLite statements
-- separated by ";" using :name placeholders. A step that returns a column
-- named raise_error with a non-NULL value makes the procedure fail with that
-- text, as RAISERROR would on a server. The rows of the last step that
-- returns columns are the procedure's result.
CREATE TABLE sys_procedures (
    name    TEXT PRIMARY KEY COLLATE NOCASE,
    params  TEXT NOT NULL,
    body    TEXT NOT NULL
);
CREATE TABLE sys_functions (
    name    TEXT PRIMARY KEY COLLATE NOCASE,
    params  TEXT NOT NULL,
    body    TEXT NOT NULL      -- one SELECT with :name placeholders
);

-- Sign-in ------------------------------------------------------------------
CREATE TABLE QOR_login (
    id_qor_login   INTEGER PRIMARY KEY,
    login          TEXT NOT NULL UNIQUE,
    pwd_md5        TEXT NOT NULL,        -- 32 upper-case hex digits
    pwd_state      INTEGER NOT NULL DEFAULT 100, -- <0: must change; <20: change at first sign-in
    refusal        TEXT NOT NULL DEFAULT '',     -- non-empty: sign-in refused with this text
    db_user        TEXT NOT NULL,        -- stored shifted one code down
    db_password    TEXT NOT NULL,        -- stored shifted one code down
    last_ip        TEXT,
    last_host      TEXT,
    last_login     TEXT
);
CREATE TABLE QOR_app_version (
    app_name       TEXT PRIMARY KEY,
    version        INTEGER NOT NULL
);

-- People and departments -----------------------------------------------------
CREATE TABLE Kafedra (
    id_kafedra     INTEGER PRIMARY KEY,
    f1             TEXT NOT NULL          -- department name
);
CREATE TABLE User_Kafedra (
    id_login       INTEGER NOT NULL,
    id_kafedra     INTEGER NOT NULL,
    PRIMARY KEY (id_login, id_kafedra)
);
CREATE TABLE t_fio (
    id_teacher     INTEGER PRIMARY KEY,
    t_fio          TEXT NOT NULL,         -- full name
    s_t_fio        TEXT NOT NULL          -- surname and initials
);
CREATE TABLE QORTeacher (
    id_qor_login   INTEGER PRIMARY KEY,
    id_teacher     INTEGER NOT NULL
);
-- Teaching staff positions: which teacher works for which department.
CREATE TABLE pps (
    id_pps         INTEGER PRIMARY KEY,
    id_teacher     INTEGER NOT NULL,
    id_kafedra     INTEGER NOT NULL,
    id_pps_kind    INTEGER NOT NULL DEFAULT 1   -- 1 staff, 2 part-time, 3 hourly, 5 dismissed
);

CREATE TABLE VuzDefaults (
    id_vuz_defaults INTEGER PRIMARY KEY,
    n_field        TEXT
);

-- Calendar ------------------------------------------------------------------
CREATE TABLE a_year (
    id_a_year      INTEGER PRIMARY KEY,
    p32            TEXT NOT NULL,         -- "2025-2026"
    sh_year        INTEGER,
    u_god          INTEGER,
    is_current     INTEGER NOT NULL DEFAULT 0
);
CREATE VIEW V_GetCurrentAcademicIdYear AS
    SELECT id_a_year FROM a_year WHERE is_current = 1;
CREATE TABLE w_s (
    id_w_s         INTEGER PRIMARY KEY,
    p42            TEXT NOT NULL,         -- half-year name
    ws_sort        INTEGER NOT NULL
);
CREATE TABLE semester (
    id_semester    INTEGER PRIMARY KEY,
    p43            TEXT NOT NULL,         -- "1 семестр"
    id_w_s         INTEGER NOT NULL,
    id_rate        INTEGER                -- year of study the semester belongs to
);

-- Structure -----------------------------------------------------------------
CREATE TABLE faculty (
    id_faculty     INTEGER PRIMARY KEY,
    [p23-1]        TEXT,                  -- short name
    [p23-2]        TEXT                   -- full name
);
CREATE TABLE f_educ (
    id_f_educ      INTEGER PRIMARY KEY,
    f_educ         TEXT NOT NULL          -- form of education
);
CREATE TABLE speciality (
    id_speciality  INTEGER PRIMARY KEY,
    [p25-1]        TEXT,                  -- code
    p25_2          TEXT NOT NULL,         -- name
    id_f_educ      INTEGER NOT NULL,
    id_faculty     INTEGER NOT NULL
);
CREATE VIEW specialityV AS
    SELECT id_speciality, [p25-1], p25_2, id_f_educ, id_faculty FROM speciality;
CREATE TABLE com_sfe (
    id_com_sfe     INTEGER PRIMARY KEY,
    id_speciality  INTEGER NOT NULL,
    id_faculty     INTEGER NOT NULL
);
CREATE TABLE [group] (
    id_group         INTEGER PRIMARY KEY,
    p20              TEXT NOT NULL,       -- group name
    id_sub_group_int INTEGER NOT NULL DEFAULT 0,
    id_faculty       INTEGER NOT NULL
);
CREATE TABLE g_s (
    id_g_s         INTEGER PRIMARY KEY,
    id_group       INTEGER NOT NULL,
    id_speciality  INTEGER NOT NULL,
    o_z            INTEGER NOT NULL DEFAULT 0   -- 0 full-time, 1 extramural
);
CREATE TABLE g_r_y (
    id_g_r_y       INTEGER PRIMARY KEY,
    id_group       INTEGER NOT NULL,
    id_a_year      INTEGER NOT NULL,
    id_rate        INTEGER NOT NULL
);

-- Curriculum ----------------------------------------------------------------
CREATE TABLE discipline (
    id_discipline  INTEGER PRIMARY KEY,
    discipline     TEXT NOT NULL
);
CREATE TABLE examination (
    id_examination INTEGER PRIMARY KEY,   -- 1 exam, 2 credit, 3 graded credit
    p30            TEXT NOT NULL
);
CREATE TABLE component (
    id_component   INTEGER PRIMARY KEY,
    component      TEXT NOT NULL
);
CREATE TABLE discipline_modul (
    id_discipline_modul INTEGER PRIMARY KEY,
    discipline_modul    TEXT NOT NULL
);
CREATE TABLE discipline_modul__fak_rate (
    id_discipline_modul__fak_rate INTEGER PRIMARY KEY,
    id_discipline_modul           INTEGER NOT NULL
);
CREATE TABLE ebe_var (
    id_ebe_var     INTEGER PRIMARY KEY,
    ebe_var        TEXT NOT NULL          -- grading scale variant
);
CREATE TABLE educ_sh (
    id_educ_sh     INTEGER PRIMARY KEY,
    id_a_year      INTEGER NOT NULL,
    id_kafedra     INTEGER NOT NULL,
    id_semester    INTEGER NOT NULL,
    id_speciality  INTEGER NOT NULL,
    id_faculty     INTEGER NOT NULL,
    id_f_educ      INTEGER NOT NULL DEFAULT 1,
    id_discipline  INTEGER NOT NULL,
    id_examination INTEGER,
    intermediate_control INTEGER NOT NULL DEFAULT 0,
    isSelect       INTEGER NOT NULL DEFAULT 0,   -- 1: elective
    p51            REAL,                  -- lecture hours
    p52            REAL,                  -- laboratory hours
    p53            REAL,                  -- practical hours
    srs            REAL,                  -- independent work
    Krdt           REAL,                  -- credits
    id_component   INTEGER,
    id_discipline_modul__fak_rate INTEGER,
    id_ebe_var     INTEGER
);
CREATE VIEW V_id_ebe_var AS
    SELECT id_educ_sh, id_ebe_var FROM educ_sh WHERE id_ebe_var IS NOT NULL;

-- Students ------------------------------------------------------------------
CREATE TABLE student (
    id_student     INTEGER PRIMARY KEY,
    fio            TEXT NOT NULL
);
-- Movement of students: the group, year of study and funding of a student.
CREATE TABLE movement_t (
    id_movement_t  INTEGER PRIMARY KEY,
    id_student     INTEGER NOT NULL,
    id_group       INTEGER NOT NULL,
    id_rate        INTEGER NOT NULL,
    id_leave       INTEGER NOT NULL DEFAULT 1,   -- 1 active
    id_bk          INTEGER NOT NULL DEFAULT 1    -- 1 budget, 2 contract
);
CREATE TABLE MIVO_gr_kolst (
    id_mivo_gr_kolst INTEGER PRIMARY KEY,
    id_group       INTEGER NOT NULL,
    id_rate        INTEGER NOT NULL,
    kol_b          INTEGER,
    kol_k          INTEGER
);
CREATE TABLE mark_mag (
    id_mark_mag    INTEGER PRIMARY KEY,
    id_educ_sh     INTEGER NOT NULL,
    id_teacher     INTEGER NOT NULL,
    id_student     INTEGER NOT NULL,
    mark           INTEGER
);
CREATE TABLE DisciplineForStudent (
    id_dfs          INTEGER PRIMARY KEY,
    id_student      INTEGER NOT NULL,
    id_ins_year     INTEGER NOT NULL,
    id_ins_semester INTEGER NOT NULL,
    id_discipline   INTEGER NOT NULL,
    id_teacher      INTEGER NOT NULL,
    id_examination  INTEGER NOT NULL,
    subgroup        INTEGER NOT NULL
);

-- Load ----------------------------------------------------------------------
CREATE TABLE TypeChasov (
    id_type_chasov INTEGER PRIMARY KEY AUTOINCREMENT,
    n_type_chasov  TEXT NOT NULL
);
CREATE TABLE mivo_elements (
    id_mivo_elements INTEGER PRIMARY KEY AUTOINCREMENT,
    r_element        TEXT,
    n_element        TEXT,
    visible          INTEGER,
    order_pole       INTEGER,
    formula          TEXT,
    short_n_element  TEXT
);
CREATE TABLE vid_zaniatiy (
    id_vid_zaniatiy   INTEGER PRIMARY KEY,
    name_vid_zaniatiy TEXT NOT NULL
);

CREATE TABLE MIVO (
    id_mivo          INTEGER PRIMARY KEY AUTOINCREMENT,
    id_educ_sh       INTEGER,
    id_teacher       INTEGER,
    id_group         INTEGER,
    n_lk             REAL DEFAULT 0,
    n_lb             REAL,
    n_pr             REAL,
    n_sem            REAL,
    manual_kp        REAL,
    gr_kons          REAL,
    ind_zan          REAL,
    ind_kons         REAL,
    prov_reyt        REAL DEFAULT 0,
    recenth_reyt     REAL,
    recenth_kr       REAL,
    rukov_uch_pr     REAL,
    rukov_pr_pr      REAL,
    rukov_pd_pr      REAL,
    rukov_d_proj     REAL,
    konsul_dl        REAL,
    recenth_dp       REAL,
    uchastie_v_gak   REAL,
    irs              REAL,
    prochie          REAL,
    QOR_user         TEXT,
    QOR_update       TEXT,
    rec_ruk_kontrrab REAL,
    isKPV            INTEGER DEFAULT 0,
    id_type_chasov   INTEGER,
    recenth          REAL,
    rucov            REAL,
    plan_fakt        INTEGER DEFAULT 0,
    indivKonsult     REAL,
    groupKonsult     REAL,
    srsPriemKontrol  REAL,
    id_ebe_var       INTEGER,
    interactive      REAL,
    online           REAL,
    offline          REAL,
    beg_nedel        INTEGER,
    end_nedel        INTEGER,
    Vedomost         INTEGER DEFAULT 0
);
CREATE TABLE MIVO_examenator (
    id_MIVO_examenator  INTEGER PRIMARY KEY AUTOINCREMENT,
    id_educ_sh          INTEGER,
    id_MIVO             INTEGER,
    id_teacher          INTEGER,
    chasy               REAL,
    examenator_vedomost INTEGER DEFAULT 0,
    id_QOR_user         INTEGER,
    QOR_date            TEXT
);
CREATE TABLE MIVOkrdt (
    id_mivoKrdt      INTEGER PRIMARY KEY AUTOINCREMENT,
    id_disciplineName INTEGER,
    id_f_educ        INTEGER,
    id_o_z           INTEGER,
    id_a_year        INTEGER,
    id_w_s           INTEGER,
    id_semester      INTEGER,
    id_kafedra       INTEGER,
    id_teacher       INTEGER,
    id_discipline    INTEGER,
    kredit           REAL,
    id_examination   INTEGER,
    subgroup         INTEGER,
    id_vid_zaniatiy  INTEGER,
    id_ebe_var       INTEGER,
    plan_fakt        INTEGER DEFAULT 0,
    id_type_chasov   INTEGER,
    n_lk REAL, n_lb REAL, n_pr REAL, n_sem REAL, manual_kp REAL, gr_kons REAL,
    ind_zan REAL, ind_kons REAL, prov_reyt REAL, recenth_reyt REAL, recenth_kr REAL,
    rukov_uch_pr REAL, rukov_pr_pr REAL, rukov_pd_pr REAL, rukov_d_proj REAL,
    konsul_dl REAL, recenth_dp REAL, uchastie_v_gak REAL, irs REAL, prochie REAL,
    QOR_user         TEXT,
    QOR_update       TEXT,
    rec_ruk_kontrrab REAL, recenth REAL, rucov REAL, indivKonsult REAL,
    groupKonsult REAL, srsPriemKontrol REAL, interactive REAL,
    tempUpdated      INTEGER DEFAULT 0,
    dop_potokname    TEXT,
    online REAL, offline REAL,
    praktika_rasp    INTEGER,
    beg_nedel        INTEGER,
    end_nedel        INTEGER,
    Vedomost         INTEGER DEFAULT 0
);
CREATE TABLE MIVO_krdt_kolst (
    id_mivo_krdt_kolst INTEGER PRIMARY KEY AUTOINCREMENT,
    id_mivokrdt      INTEGER,
    id_faculty       INTEGER,
    kol_b            INTEGER,
    kol_k            INTEGER,
    id_a_year        INTEGER,
    id_kafedra       INTEGER,
    id_teacher       INTEGER,
    id_discipline    INTEGER,
    subgroup         INTEGER,
    id_examination   INTEGER,
    id_w_s           INTEGER,
    id_vid_zaniatiy  INTEGER
);

-- Indexes -------------------------------------------------------------------
-- What the statements of the program search by. The generator of the demo
-- database creates them after loading the rows (faster than keeping them up
-- to date row by row).

-- Semester and faculty lists of both work windows, the faculties of the
-- stream window, SP_discipline_educ_sh_select and its _kpv twin: curriculum
-- entries of a department, year, semester and kind.
CREATE INDEX ix_educ_sh_kafedra_year ON educ_sh (id_kafedra, id_a_year, id_semester, isSelect);
-- Group list of a discipline, SP_Group_all and the speciality list of the
-- elective window: groups of a speciality.
CREATE INDEX ix_g_s_speciality ON g_s (id_speciality, id_group);
-- Group list of a discipline, SP_Group_all and the planned students of a
-- group: years of study of a group.
CREATE INDEX ix_g_r_y_group_year ON g_r_y (id_group, id_a_year);
-- Candidates of the add-group dialog: groups in a year of study of a year.
CREATE INDEX ix_g_r_y_year_rate ON g_r_y (id_a_year, id_rate);
-- Current students of a group (group step of the distribution window).
CREATE INDEX ix_movement_t_group_rate ON movement_t (id_group, id_rate);
-- Planned students of a group (group step of the distribution window).
CREATE INDEX ix_mivo_gr_kolst_group ON MIVO_gr_kolst (id_group, id_rate);
-- Load rows of a discipline and group (group step and refresh of the
-- distribution window).
CREATE INDEX ix_mivo_educ_group ON MIVO (id_educ_sh, id_group);
-- The rows of a teacher for a discipline: the stream dialogs, the add-group
-- dialog, SP_Group_all, CreateGroupsMIVO, UpdateGroupsMIVO_n_lk, and the
-- marks check before a load row is deleted.
CREATE INDEX ix_mivo_educ_teacher ON MIVO (id_educ_sh, id_teacher, id_group);
-- Marks check before a load row is deleted.
CREATE INDEX ix_mark_mag_educ_teacher ON mark_mag (id_educ_sh, id_teacher);
-- Examiners of a discipline (examiners list).
CREATE INDEX ix_mivo_examenator_educ ON MIVO_examenator (id_educ_sh);
-- Elective rows of a stream (stream step of the elective window), the stream
-- list and next stream number of the stream windows, GetKPVMIVO and the
-- duplicate check of SP_insert_MIVOkrdt_MIVO_krdt_kolst.
CREATE INDEX ix_mivokrdt_teacher ON MIVOkrdt (id_teacher, id_discipline, id_a_year, id_w_s, subgroup);
-- Planned students of a stream (stream window): by the stream row ...
CREATE INDEX ix_mivo_krdt_kolst_row ON MIVO_krdt_kolst (id_mivokrdt);
-- ... or by the keys of the stream.
CREATE INDEX ix_mivo_krdt_kolst_stream ON MIVO_krdt_kolst (id_teacher, id_discipline, id_a_year, subgroup);
-- Registered students of a stream (stream step and delete check of the
-- elective window).
CREATE INDEX ix_dfs_stream ON DisciplineForStudent (id_teacher, id_discipline, id_ins_year, subgroup);
-- Teachers of a department (GetTFIO_with_pps).
CREATE INDEX ix_pps_kafedra ON pps (id_kafedra, id_pps_kind);
-- Faculty list of a semester (speciality to faculty) and the faculty filter
-- of SP_discipline_educ_sh_select.
CREATE INDEX ix_com_sfe_speciality ON com_sfe (id_speciality, id_faculty);
CREATE INDEX ix_com_sfe_faculty ON com_sfe (id_faculty, id_speciality);
-- Sign-in (GET_USER compares logins without regard to case).
CREATE INDEX ix_qor_login_nocase ON QOR_login (login COLLATE NOCASE);
