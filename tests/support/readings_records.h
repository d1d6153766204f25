#pragma once
// A page's records built from a few readings, and the readings text made
// from them: for the readings text's own tests (tests/rules/) and for the
// tests of the logs it is written to (tests/console_logs/).

#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "rules/readings.h"

namespace readingsfixture {

struct Reading {
    const wchar_t* name;
    int32_t value;
    int32_t upper;
    int32_t lower;
    int32_t check;
};

// A page's records as the poll leaves them.
struct Records {
    WMIACCESS::ObjectIdList objects{};
    WMIACCESS::ValuePack values[WMIACCESS::kMaxObjects]{};
    WMIACCESS::ObjectInfo infos[WMIACCESS::kMaxObjects]{};

    explicit Records(std::initializer_list<Reading> readings)
    {
        for (const Reading& r : readings) {
            const int i = objects.count++;
            objects.id[i] = 100 + i;
            std::wcsncpy(objects.name[i], r.name, WMIACCESS::kMaxNameChars);
            values[i].Value1 = r.value;
            infos[i].info[1] = r.upper;
            infos[i].info[2] = r.lower;
            infos[i].info[3] = r.check;
        }
    }

    std::wstring Text() const { return eventlog::ReadingsText(objects, values, infos); }
};

} // namespace readingsfixture
