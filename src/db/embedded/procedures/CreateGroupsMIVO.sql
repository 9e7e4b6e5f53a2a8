-- CreateGroupsMIVO adds a group to the lecture stream of a teacher: a new
-- load row of the curriculum entry for the group with the lecture hours of
-- the stream, taken from the row of the teacher with the most lecture hours
-- for this entry (with its kind of hours, plan or fact and grading scale).
-- Nothing is added when the teacher already has a row of the entry for the
-- group. The row is stamped with the user and the local time.
-- params: id_educ_sh, id_teacher, id_group, QOR_user
INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, prov_reyt,
                  id_type_chasov, plan_fakt, id_ebe_var, isKPV, Vedomost,
                  QOR_user, QOR_update)
SELECT :id_educ_sh, :id_teacher, :id_group, COALESCE(src.n_lk, 0), 0,
       src.id_type_chasov, COALESCE(src.plan_fakt, 0), src.id_ebe_var, 0, 0,
       :QOR_user, strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')
  FROM (SELECT 1 AS one) AS base
  LEFT JOIN (SELECT n_lk, id_type_chasov, plan_fakt, id_ebe_var
               FROM MIVO
              WHERE id_educ_sh = :id_educ_sh AND id_teacher = :id_teacher
              ORDER BY COALESCE(n_lk, 0) DESC, id_mivo
              LIMIT 1) AS src ON 1 = 1
 WHERE NOT EXISTS (SELECT 1 FROM MIVO
                    WHERE id_educ_sh = :id_educ_sh
                      AND id_teacher = :id_teacher
                      AND id_group = :id_group)
