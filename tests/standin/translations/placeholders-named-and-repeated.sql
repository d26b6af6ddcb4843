-- Oracle
select ename from emp where deptno = :dept and (sal > :floor or comm > :floor)
-- SQLite
SELECT ENAME AS "ENAME" FROM EMP WHERE (DEPTNO = QD_NUMVALUE(?1)) AND ((QD_NUMKEY(SAL) > QD_NUMKEY(?2, 1) OR QD_NUMKEY(COMM) > QD_NUMKEY(?2, 1)))
