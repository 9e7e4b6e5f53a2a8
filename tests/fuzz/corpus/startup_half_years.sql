SELECT id_w_s, p42
FROM w_s
WHERE     (id_w_s <> 3)
ORDER BY ws_sort