SELECT  id_a_year, p32, sh_year, u_god
FROM  a_year