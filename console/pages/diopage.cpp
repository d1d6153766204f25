#include "pages/diopage.h"

BOOL CDioPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    // No page icon; the title alone heads the page.
    return TRUE;
}
