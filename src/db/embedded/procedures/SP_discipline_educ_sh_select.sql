-- SP_discipline_educ_sh_select lists the regular (not elective) curriculum
-- entries of a department for one academic year, semester and faculty, by
-- discipline name. A faculty takes the entries of every speciality that
-- com_sfe links to it. An entry of a speciality taught in another form than
-- full-time carries that form after its name, so that two entries of the same
-- discipline for one faculty can be told apart.
-- params: id_a_year, id_kafedra, id_semester, id_faculty
SELECT e.id_educ_sh,
       e.id_discipline,
       d.discipline || CASE WHEN e.id_f_educ <> 1 AND fe.f_educ IS NOT NULL
                            THEN ' (' || lower(fe.f_educ) || ' форма)' ELSE '' END AS discipline,
       e.id_examination,
       x.p30,
       e.intermediate_control
  FROM educ_sh AS e
  JOIN discipline AS d ON d.id_discipline = e.id_discipline
  LEFT JOIN examination AS x ON x.id_examination = e.id_examination
  LEFT JOIN f_educ AS fe ON fe.id_f_educ = e.id_f_educ
 WHERE e.id_a_year = :id_a_year
   AND e.id_kafedra = :id_kafedra
   AND e.id_semester = :id_semester
   AND e.isSelect = 0
   AND e.id_speciality IN (SELECT c.id_speciality FROM com_sfe AS c WHERE c.id_faculty = :id_faculty)
 ORDER BY discipline, e.id_educ_sh
