-- UpdateGroupsMIVO_n_lk gives a group of the lecture stream of a teacher new
-- lecture hours: the rows of the teacher for the curriculum entry and group
-- that carry the lectures (those with the largest lecture hours of them, the
-- plan and, in a past year, the fact) get n_lk and the stamp of the user and
-- the local time. Other rows of the teacher for the group (practical classes,
-- for instance) keep their hours, so lectures are not counted twice.
-- params: id_educ_sh, id_teacher, id_group, QOR_user, n_lk
UPDATE MIVO
   SET n_lk = :n_lk,
       QOR_user = :QOR_user,
       QOR_update = strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')
 WHERE id_educ_sh = :id_educ_sh
   AND id_teacher = :id_teacher
   AND id_group = :id_group
   AND COALESCE(n_lk, 0) = (SELECT MAX(COALESCE(m.n_lk, 0)) FROM MIVO AS m
                             WHERE m.id_educ_sh = :id_educ_sh
                               AND m.id_teacher = :id_teacher
                               AND m.id_group = :id_group)
