SELECT top(0)*
FROM  dbo.MIVO_examenator