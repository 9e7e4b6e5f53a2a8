-- SP_Group_all lists the groups a teacher could add to the stream of a
-- curriculum entry: the groups of the entry (the groups of its speciality
-- that g_r_y places, in the academic year of the entry, in the year of study
-- of its semester) for which the teacher has no load row of the entry yet.
-- params: id_educ_sh, id_teacher
SELECT g.p20, g.id_group
  FROM educ_sh AS e
  JOIN semester AS s ON s.id_semester = e.id_semester
  JOIN g_s ON g_s.id_speciality = e.id_speciality
  JOIN [group] AS g ON g.id_group = g_s.id_group
  JOIN g_r_y AS r ON r.id_group = g.id_group
                 AND r.id_a_year = e.id_a_year
                 AND r.id_rate = s.id_rate
 WHERE e.id_educ_sh = :id_educ_sh
   AND NOT EXISTS (SELECT 1 FROM MIVO AS m
                    WHERE m.id_educ_sh = e.id_educ_sh
                      AND m.id_teacher = :id_teacher
                      AND m.id_group = g.id_group)
 GROUP BY g.id_group, g.p20, g.id_sub_group_int
 ORDER BY g.id_sub_group_int, g.p20
