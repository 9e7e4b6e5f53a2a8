-- SP_discipline_educ_sh_select_kpv lists the elective curriculum entries of a
-- department for one academic year, semester and faculty, by discipline name,
-- with what the elective window needs besides the regular list: the form of
-- education, o_z of the speciality (0 full-time, 1 extramural, taken from its
-- groups) and the credits.
-- params: id_a_year, id_kafedra, id_semester, id_faculty
SELECT e.id_educ_sh,
       e.id_discipline,
       d.discipline || CASE WHEN e.id_f_educ <> 1 AND fe.f_educ IS NOT NULL
                            THEN ' (' || lower(fe.f_educ) || ' форма)' ELSE '' END AS discipline,
       e.id_examination,
       x.p30,
       e.intermediate_control,
       e.id_f_educ,
       COALESCE((SELECT min(gs.o_z) FROM g_s AS gs WHERE gs.id_speciality = e.id_speciality), 0) AS o_z,
       e.Krdt
  FROM educ_sh AS e
  JOIN discipline AS d ON d.id_discipline = e.id_discipline
  LEFT JOIN examination AS x ON x.id_examination = e.id_examination
  LEFT JOIN f_educ AS fe ON fe.id_f_educ = e.id_f_educ
 WHERE e.id_a_year = :id_a_year
   AND e.id_kafedra = :id_kafedra
   AND e.id_semester = :id_semester
   AND e.isSelect = 1
   AND e.id_speciality IN (SELECT c.id_speciality FROM com_sfe AS c WHERE c.id_faculty = :id_faculty)
 ORDER BY discipline, e.id_educ_sh
