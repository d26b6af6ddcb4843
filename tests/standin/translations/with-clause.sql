-- Oracle
with rich as (select * from emp where sal > 2500) select ename from rich
-- SQLite
WITH RICH AS (SELECT * FROM EMP WHERE QD_NUMKEY(SAL) > QD_NUMKEY(2500, 1)) SELECT ENAME AS "ENAME" FROM RICH
