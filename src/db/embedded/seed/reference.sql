-- Reference data of the demo database: the same in every demo and scale.
-- Statements are separated by semicolons; texts hold none.

INSERT INTO w_s (id_w_s, p42, ws_sort) VALUES
    (1, 'Осеннее полугодие', 1),
    (2, 'Весеннее полугодие', 2),
    (3, 'Летнее', 3);

-- Twelve semesters of up to six years of study: odd ones in autumn, even
-- ones in spring, id_rate is the year of study.
INSERT INTO semester (id_semester, p43, id_w_s, id_rate) VALUES
    (1, '1 семестр', 1, 1),   (2, '2 семестр', 2, 1),
    (3, '3 семестр', 1, 2),   (4, '4 семестр', 2, 2),
    (5, '5 семестр', 1, 3),   (6, '6 семестр', 2, 3),
    (7, '7 семестр', 1, 4),   (8, '8 семестр', 2, 4),
    (9, '9 семестр', 1, 5),   (10, '10 семестр', 2, 5),
    (11, '11 семестр', 1, 6), (12, '12 семестр', 2, 6);

INSERT INTO f_educ (id_f_educ, f_educ) VALUES
    (1, 'Очная'), (2, 'Очно-заочная'), (3, 'Заочная');

INSERT INTO examination (id_examination, p30) VALUES
    (1, 'Экзамен'), (2, 'Зачет'), (3, 'Дифференцированный зачет');

INSERT INTO component (id_component, component) VALUES
    (1, 'Базовая часть'), (2, 'Вариативная часть'), (3, 'Дисциплины по выбору');

INSERT INTO ebe_var (id_ebe_var, ebe_var) VALUES
    (1, 'Пятибалльная шкала'), (2, 'Зачтено / не зачтено'), (3, 'Стобалльная рейтинговая шкала');

INSERT INTO vid_zaniatiy (id_vid_zaniatiy, name_vid_zaniatiy) VALUES
    (1, 'Лекция'), (2, 'Практическое занятие'), (3, 'Лабораторное занятие'), (4, 'Семинар');

INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES
    (1, 'Основные'), (2, 'Почасовые'), (3, 'Совместительство');

INSERT INTO VuzDefaults (id_vuz_defaults, n_field) VALUES
    (1, 'Демонстрационный медицинский университет'),
    (2, 'ДМУ'),
    (22, 'http://reports.demo.local');

INSERT INTO QOR_app_version (app_name, version) VALUES ('QOR 6', 21);

-- Column titles of the load grids: one row per hour field. The six fields
-- the grids do not show are hidden.
INSERT INTO mivo_elements (r_element, n_element, visible, order_pole, formula, short_n_element) VALUES
    ('n_lk', 'Лекционные занятия', 1, 1, NULL, 'Лекции'),
    ('n_lb', 'Лабораторные занятия', 1, 2, NULL, 'Лабораторные'),
    ('n_pr', 'Практические занятия', 1, 3, NULL, 'Практические'),
    ('n_sem', 'Семинарские занятия', 1, 4, NULL, 'Семинары'),
    ('prov_reyt', 'Прием зачетов, экзаменов и рейтингов', 1, 5, 'студентов x 0,5 (экзамен), x 0,35 (зачет), x 0,25 (промежуточный)', 'Прием зачета'),
    ('irs', 'Индивидуальная работа со студентами', 1, 6, NULL, 'ИРС'),
    ('manual_kp', 'Руководство курсовыми работами', 1, 7, NULL, 'Курсовая работа'),
    ('ind_zan', 'Индивидуальные занятия', 1, 8, NULL, 'Индивид. занятия'),
    ('rukov_uch_pr', 'Руководство учебной практикой', 1, 9, NULL, 'Учебная практика'),
    ('rukov_pr_pr', 'Руководство производственной практикой', 1, 10, NULL, 'Производ. практика'),
    ('rukov_pd_pr', 'Руководство преддипломной практикой', 1, 11, NULL, 'Преддипл. практика'),
    ('rucov', 'Руководство дипломными проектами и работами', 1, 12, NULL, 'Руководство ДП/ДР'),
    ('konsul_dl', 'Консультации по дипломным проектам и работам', 1, 13, NULL, 'Консультации ДП/ДР'),
    ('recenth', 'Рецензирование дипломных проектов и работ', 1, 14, NULL, 'Рецензирование ДП/ДР'),
    ('uchastie_v_gak', 'Участие в работе ГАК и ГЭК', 1, 15, NULL, 'ГАК и ГЭК'),
    ('groupKonsult', 'Групповые консультации', 1, 16, NULL, 'Групповые консультации'),
    ('indivKonsult', 'Индивидуальные консультации', 1, 17, NULL, 'Индивид. консультации'),
    ('srsPriemKontrol', 'Прием и контроль самостоятельной работы студентов', 1, 18, NULL, 'СРС приём и контроль'),
    ('online', 'Занятия онлайн', 1, 19, NULL, 'Онлайн'),
    ('offline', 'Занятия офлайн', 1, 20, NULL, 'Офлайн'),
    ('interactive', 'Интерактивные занятия', 1, 21, NULL, 'Интерактивные'),
    ('prochie', 'Прочие виды учебной работы', 1, 22, NULL, 'Прочие'),
    ('rec_ruk_kontrrab', 'Рецензирование и руководство контрольными работами', 1, 23, NULL, 'Рецен. и контр. работы'),
    ('gr_kons', 'Групповые консультации перед экзаменом', 0, 24, NULL, 'Гр. конс.'),
    ('ind_kons', 'Индивидуальные консультации по курсу', 0, 25, NULL, 'Инд. конс.'),
    ('recenth_reyt', 'Рецензирование рейтинговых работ', 0, 26, NULL, 'Рец. рейт.'),
    ('recenth_kr', 'Рецензирование курсовых работ', 0, 27, NULL, 'Рец. КР'),
    ('rukov_d_proj', 'Руководство дипломным проектированием', 0, 28, NULL, 'Рук. ДП'),
    ('recenth_dp', 'Рецензирование дипломных проектов', 0, 29, NULL, 'Рец. ДП')
