// libFuzzer target: any text as a statement against the course tables either runs or fails
// with the engine's error. Built with COURSETOOLS_FUZZ=ON (Clang).
#include <cstdint>
#include <string>

#include "../tests/fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sqltest::MemoryCatalog* cat = [] {
        auto* c = new sqltest::MemoryCatalog;
        sqltest::fillCourse(*c);
        return c;
    }();
    static const std::vector<sql::ParamValue> params = {
        {"tarih1", db::ftDate, 40000.0}, {"snvkodu", db::ftString, std::string("E")}};
    try {
        sql::Statement st(std::string(reinterpret_cast<const char*>(data), size));
        if (st.isSelect())
            st.select(*cat, params, os::currentLocale(), true);
        else
            st.createTable();
    } catch (const db::DatabaseError&) {
    }
    return 0;
}
