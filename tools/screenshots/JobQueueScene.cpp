// The job queue window as it opens: its grid of job columns, Refresh, and the connection in the
// status bar.
#include "Scene.h"

#include "browsers/JobForm.h"

QD_SCREENSHOT_SCENE(jobQueue, "job-queue", QSize(776, 300))
{
    return { new qd::TJobForm(
        nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO")) };
}
