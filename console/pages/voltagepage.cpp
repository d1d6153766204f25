#include "pages/voltagepage.h"

int CVoltagePage::PageProbe(int /*index*/)
{
    return 1;
}

BOOL CVoltagePage::OnInitDialog()
{
    Cpage::OnInitDialog();
    // No page icon; the title alone heads the page.
    return TRUE;
}
