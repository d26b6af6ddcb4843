-- Oracle
select ename from emp where hiredate >= to_date('1981-01-01', 'YYYY-MM-DD') and trunc(hiredate) < trunc(sysdate)
-- SQLite
SELECT ENAME AS "ENAME" FROM EMP WHERE (HIREDATE >= QD_NUMKEY(TO_DATE('1981-01-01', 'YYYY-MM-DD'))) AND (QD_NUMKEY(TRUNC(HIREDATE)) < QD_NUMKEY(TRUNC(SYSDATE())))
