-- GET_USER signs a user in. It checks the login and the MD5 digest of the
-- password, stores the digest of a new password when one is given (the
-- password change the login window demands), records the address, computer
-- and time of the sign-in, and hands out the database account of the user.
-- Logins are compared without regard to letter case and trailing blanks, as
-- the university server compares them. login2, flag and len are sent by the
-- client for the server log and are not needed here.
-- Result, one row read by position: db_user and db_password (stored shifted
-- one code down), id_qor_login, pwd_state (below 0 a change is demanded),
-- refusal (not empty when the sign-in is refused) and the newest version of
-- the calling program.
-- params: login, pwd, new_pwd, app, ip, host, login2, flag, len
SELECT 'Неверное имя пользователя или пароль' AS raise_error
WHERE NOT EXISTS (SELECT 1 FROM QOR_login
                  WHERE login = rtrim(:login) COLLATE NOCASE
                    AND pwd_md5 = upper(:pwd));

-- A new password is taken only from an account that is not refused.
UPDATE QOR_login
   SET pwd_md5 = upper(:new_pwd), pwd_state = 100
 WHERE login = rtrim(:login) COLLATE NOCASE
   AND :new_pwd IS NOT NULL
   AND refusal = '';

UPDATE QOR_login
   SET last_ip = :ip, last_host = :host,
       last_login = strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')
 WHERE login = rtrim(:login) COLLATE NOCASE;

SELECT db_user, db_password, id_qor_login, pwd_state, refusal,
       COALESCE((SELECT version FROM QOR_app_version WHERE app_name = :app), 0) AS version
  FROM QOR_login
 WHERE login = rtrim(:login) COLLATE NOCASE
