-- GetKPVMIVO lists the streams of a teacher for an elective discipline: one
-- row per stream number among the elective load rows (MIVOkrdt) of the
-- department, academic year, half-year, discipline, form of control, o_z,
-- credits and form of education, the same rows the elective window shows
-- for a stream. subgroup_name reads like Поток 2 — Леч2, 4-курс, 1,2 -группа,
-- cut to the 30 characters the list shows. id_faculty, id_semester and
-- id_educ_sh are sent by the client and not needed: a stream may gather
-- students of several faculties.
-- params: id_kafedra, id_a_year, id_w_s, id_discipline, id_teacher, id_examination, id_o_z, kredit, id_f_educ, id_faculty, id_semester, id_educ_sh
SELECT subgroup AS subGroup,
       CASE WHEN length(name) > 30 THEN substr(name, 1, 29) || '…' ELSE name END AS subgroup_name
  FROM (SELECT subgroup,
               'Поток ' || subgroup || COALESCE(' — ' || min(dop_potokname), '') AS name
          FROM MIVOkrdt
         WHERE id_kafedra = :id_kafedra
           AND id_a_year = :id_a_year
           AND id_w_s = :id_w_s
           AND id_discipline = :id_discipline
           AND id_teacher = :id_teacher
           AND id_examination = :id_examination
           AND id_o_z = :id_o_z
           AND kredit = :kredit
           AND id_f_educ = :id_f_educ
         GROUP BY subgroup)
 ORDER BY subgroup
