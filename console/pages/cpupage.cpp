#include "pages/cpupage.h"

BOOL CCpuPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    // No page icon; the title alone heads the page.
    return TRUE;
}
