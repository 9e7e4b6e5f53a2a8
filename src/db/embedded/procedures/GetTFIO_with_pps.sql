-- GetTFIO_with_pps is a table-valued function: the teachers of a department
-- (id_teacher, t_fio) by name, each once. kind_below limits the kind of
-- position held at the department (pps.id_pps_kind is 1 staff, 2 part-time,
-- 3 hourly, 5 dismissed): only positions of a kind below it count, so 4 gives
-- the teachers who may take load and leaves dismissed ones out.
-- params: kind_below, id_kafedra
SELECT t.id_teacher, t.t_fio
  FROM t_fio AS t
 WHERE t.id_teacher IN (SELECT p.id_teacher FROM pps AS p
                         WHERE p.id_kafedra = :id_kafedra
                           AND p.id_pps_kind < :kind_below)
 ORDER BY t.t_fio, t.id_teacher
