/*
 * Lists the temperature sensors and fans of a board and reads them.
 *
 *   listsensors                      the local machine's board
 *   listsensors ADDRESS USER PASSWORD a remote machine's board
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "QorvSDK.h"

/* Fetches the id list of one kind, then reads the info and the value of each id. The first read
   that fails ends the listing, and its code goes back to main. */
static int ListKind(int kind, const char* title, const char* unit)
{
    ObjectIdList list;
    int code;
    int i;

    memset(&list, 0, sizeof list);
    code = GetObjectIDWMI(kind, &list);
    if (code != QORVSDK_OK) {
        printf("%s: GetObjectIDWMI failed with code %d\n", title, code);
        return code;
    }
    printf("%s: %u\n", title, (unsigned)list.count);
    /* The second bound keeps the index below QORVSDK_MAX_OBJECTS even when the reported count is
       larger. */
    for (i = 0; i < list.count && i < QORVSDK_MAX_OBJECTS; ++i) {
        ObjectInfo info;
        ValuePack value;
        memset(&info, 0, sizeof info);
        memset(&value, 0, sizeof value);
        code = GetObjectIDInfoWMI(list.id[i], &info);
        /* Runs only after the info call succeeded, so code holds the first failure of the two. */
        if (code == QORVSDK_OK) code = GetValueWMI(list.id[i], &value);
        if (code != QORVSDK_OK) {
            printf("  0x%02x %ls: read failed with code %d\n", (unsigned)list.id[i], list.name[i], code);
            return code;
        }
        /* info[2] is printed as the lower end of the range and info[1] as the upper end. */
        printf("  0x%02x %ls: %u %s (normal %u..%u)\n", (unsigned)list.id[i], list.name[i],
               (unsigned)value.Value1, unit, (unsigned)info.info[2], (unsigned)info.info[1]);
    }
    return QORVSDK_OK;
}

int main(int argc, char** argv)
{
    wchar_t server[64] = L"", user[64] = L"", password[64] = L"";
    int remote = 0;
    int code;

    if (argc == 4) {
        remote = 1;
        /* At most 63 characters go into each 64-element buffer, so the last element keeps the zero
           from its initialiser. */
        mbstowcs(server, argv[1], 63);
        mbstowcs(user, argv[2], 63);
        mbstowcs(password, argv[3], 63);
    } else if (argc != 1) {
        fprintf(stderr, "usage: listsensors [ADDRESS USER PASSWORD]\n");
        return 2;
    }

    code = WmiInit(server, user, password, remote);
    if (code != QORVSDK_OK) {
        printf("WmiInit failed with code %d\n", code);
        return 1;
    }
    printf("Connected to %s\n", remote ? argv[1] : "the local machine");

    code = ListKind(QORVSDK_KIND_TEMPERATURE, "Temperature sensors", "C");
    if (code == QORVSDK_OK) code = ListKind(QORVSDK_KIND_FAN, "Fans", "RPM");

    /* A failed listing passes through here too, so an opened connection is released either way. */
    WmiExit();
    return code == QORVSDK_OK ? 0 : 1;
}
