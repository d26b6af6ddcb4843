// The editor control with a SQL script and a selection.
#include "Scene.h"

#include "editor/CodeMemo.h"

QD_SCREENSHOT_SCENE(codeMemo, "code-memo", QSize(640, 360))
{
    // The memo is set up with a fixed font, no wrapping, both scroll bars, a right margin line at
    // column 80, and a selection that stays shown without focus.
    auto *memo = new qd::TCodeMemo;
    memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    memo->SetWordWrap(false);
    memo->SetScrollBars(qd::ssBoth);
    memo->SetRightLinePos(80);
    memo->SetOptions(memo->Options() | qd::cmoWindowsSelColors);
    memo->SetHideSelection(false);
    // Paragraph 0 is the comment line, so paragraphs 5 and 6 are "  from emp e" and "  join dept d
    // ...".
    memo->SetTextBuf(QStringLiteral("-- Salaries by department\r\n"
                                    "select d.dname,\r\n"
                                    "       count(*) as employees,\r\n"
                                    "       sum(e.sal) as total_salary,\r\n"
                                    "       round(avg(e.sal), 2) as average_salary\r\n"
                                    "  from emp e\r\n"
                                    "  join dept d on d.deptno = e.deptno\r\n"
                                    " where e.hiredate >= to_date('1981-01-01', 'YYYY-MM-DD')\r\n"
                                    " group by d.dname\r\n"
                                    " order by total_salary desc;\r\n"
                                    "\r\n"
                                    "begin\r\n"
                                    "  update emp set sal = sal * 1.05 where deptno = 10;\r\n"
                                    "  dbms_output.put_line(sql%rowcount || ' rows updated');\r\n"
                                    "  commit;\r\n"
                                    "end;\r\n"
                                    "/\r\n"));
    // The join lines selected, the caret at the selection's end.
    const qint64 from = memo->ParagraphStart(5);
    const qint64 to = memo->ParagraphStart(7);
    // The start is set at paragraph 7 with a negative length (from - to), so the selection reaches
    // back to the start of paragraph 5 and covers paragraphs 5 and 6.
    memo->SetSelStart(to);
    memo->SetSelLength(from - to);
    // The modified flag is cleared after loading and selecting, so the memo reads as unmodified.
    memo->SetModified(false);
    return { memo };
}
