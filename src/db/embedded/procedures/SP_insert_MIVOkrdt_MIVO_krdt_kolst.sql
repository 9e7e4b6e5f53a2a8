-- SP_insert_MIVOkrdt_MIVO_krdt_kolst creates a stream of an elective
-- discipline: its first elective load row (MIVOkrdt, with the kind of hours
-- Основные and no hours yet, stamped with the user and the local time) and
-- one row of planned students for the faculty chosen in the elective window,
-- with zero budget and contract students. It refuses an entry that is not
-- an elective one and a number the teacher already uses for this discipline.
-- params: id_educ_sh, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher, id_discipline, kredit, id_vid_zaniatiy, subgroup, QOR_user, id_examination, plan_fakt, id_o_z, id_f_educ, id_ebe_var, dop_potokname, id_faculty
SELECT 'Дисциплина по выбору не найдена в учебном плане' AS raise_error
WHERE NOT EXISTS (SELECT 1 FROM educ_sh WHERE id_educ_sh = :id_educ_sh AND isSelect = 1);

SELECT 'Поток с номером ' || :subgroup || ' уже есть у преподавателя по этой дисциплине' AS raise_error
WHERE EXISTS (SELECT 1 FROM MIVOkrdt
               WHERE id_a_year = :id_a_year AND id_w_s = :id_w_s
                 AND id_kafedra = :id_kafedra AND id_teacher = :id_teacher
                 AND id_discipline = :id_discipline AND kredit = :kredit
                 AND id_examination = :id_examination AND id_o_z = :id_o_z
                 AND id_f_educ = :id_f_educ AND subgroup = :subgroup);

INSERT INTO MIVOkrdt (id_f_educ, id_o_z, id_a_year, id_w_s, id_semester, id_kafedra,
                      id_teacher, id_discipline, kredit, id_examination, subgroup,
                      id_vid_zaniatiy, id_ebe_var, plan_fakt, id_type_chasov,
                      QOR_user, QOR_update, tempUpdated, dop_potokname, Vedomost)
VALUES (:id_f_educ, :id_o_z, :id_a_year, :id_w_s, :id_semester, :id_kafedra,
        :id_teacher, :id_discipline, :kredit, :id_examination, :subgroup,
        :id_vid_zaniatiy, :id_ebe_var, COALESCE(:plan_fakt, 0), 1,
        :QOR_user, strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'), 0, :dop_potokname, 0);

-- The row just made has the largest key (the keys only grow).
INSERT INTO MIVO_krdt_kolst (id_mivokrdt, id_faculty, kol_b, kol_k, id_a_year, id_kafedra,
                             id_teacher, id_discipline, subgroup, id_examination, id_w_s,
                             id_vid_zaniatiy)
SELECT max(k.id_mivoKrdt), :id_faculty, 0, 0, :id_a_year, :id_kafedra,
       :id_teacher, :id_discipline, :subgroup, :id_examination, :id_w_s,
       :id_vid_zaniatiy
  FROM MIVOkrdt AS k
 WHERE k.id_teacher = :id_teacher AND k.id_discipline = :id_discipline
   AND k.subgroup = :subgroup
