/* The public header compiles as strict C89, where its layout checks fall
 * back to array typedefs. */
#include "QorvSDK.h"

int qorvsdk_header_c89(void)
{
    ObjectIdList list;
    list.count = 0;
    return (int)sizeof list + QORVSDK_NOT_CONNECTED;
}
