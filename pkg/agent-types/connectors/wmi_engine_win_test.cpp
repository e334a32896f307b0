// The WMI engine against the machine's own WMI service.
#include <gtest/gtest.h>

#include <windows.h>

#include <wbemcli.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <type_traits>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_com_win.h"
#include "pkg/agent-types/connectors/wmi_variant_win.h"
#include "pkg/platform/com_win.h"

namespace quillet::connectors {
namespace {

using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

// True only for a non-empty run of ASCII digits, so a sign, point or blank fails. The cast to
// unsigned char keeps std::isdigit defined for bytes above 127.
bool IsDecimal(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsBool(const std::string& s) {
    return s == "true" || s == "false";
}

// Runs one query against the default namespace with a 30-second limit and missing columns allowed,
// expecting no error and exactly one object. With no rows it returns an empty row, so the callers'
// checks still run and fail on their own.
windata::WMIRow One(const std::string& wql, const std::vector<std::string>& columns) {
    Client c;
    c.AllowMissingFields = true;
    queryResult r = c.Query(wql, columns, {}, std::chrono::seconds(30), {});
    EXPECT_FALSE(r.err) << wql << ": " << r.err.Text();
    EXPECT_EQ(r.res.size(), 1u) << wql;
    return r.res.empty() ? windata::WMIRow{} : r.res[0];
}

TEST(WmiEngineTest, ValueTextsOfRealProperties) {
    auto cs = One("select * from Win32_ComputerSystem ",
                  {"Name", "NumberOfLogicalProcessors", "TotalPhysicalMemory", "HypervisorPresent",
                   "DomainRole", "NoSuchProperty"});
    EXPECT_FALSE(cs["Name"].empty());
    EXPECT_TRUE(IsDecimal(cs["NumberOfLogicalProcessors"])) << cs["NumberOfLogicalProcessors"];
    EXPECT_TRUE(IsDecimal(cs["TotalPhysicalMemory"])) << cs["TotalPhysicalMemory"];  // uint64
    EXPECT_TRUE(IsBool(cs["HypervisorPresent"])) << cs["HypervisorPresent"];
    EXPECT_TRUE(IsDecimal(cs["DomainRole"]));   // uint16
    // Counted before any indexing of this key, so the absence is read from the query result alone.
    EXPECT_EQ(cs.count("NoSuchProperty"), 0u);  // a property the class lacks: no column

    auto bios = One("select * from Win32_BIOS ",
                    {"Manufacturer", "IdentificationCode", "SMBIOSMajorVersion", "ReleaseDate"});
    EXPECT_FALSE(bios["Manufacturer"].empty());
    // A NULL property, unlike a property the class lacks, keeps its column. ASSERT stops the test
    // before the indexing below if the column is absent.
    ASSERT_EQ(bios.count("IdentificationCode"), 1u);  // NULL: present with empty text
    EXPECT_EQ(bios["IdentificationCode"], "");
    EXPECT_TRUE(IsDecimal(bios["SMBIOSMajorVersion"]));
    // CIM datetime text is 25 characters: yyyymmddHHMMSS.mmmmmm, then a sign and a three-digit
    // minute offset.
    EXPECT_EQ(bios["ReleaseDate"].size(), 25u) << bios["ReleaseDate"];  // datetime text

    auto os = One("select * from Win32_OperatingSystem ",
                  {"Caption", "BuildNumber", "Primary", "OSType", "FreePhysicalMemory"});
    EXPECT_FALSE(os["Caption"].empty());
    EXPECT_TRUE(IsDecimal(os["BuildNumber"]));
    EXPECT_EQ(os["Primary"], "true");
    EXPECT_TRUE(IsDecimal(os["OSType"]));
    EXPECT_TRUE(IsDecimal(os["FreePhysicalMemory"]));

    auto cpu = One("select * from Win32_Processor ",
                   {"Name", "NumberOfCores", "AddressWidth", "MaxClockSpeed"});
    EXPECT_FALSE(cpu["Name"].empty());
    EXPECT_TRUE(IsDecimal(cpu["NumberOfCores"]));
    // Holds only on a 64-bit processor.
    EXPECT_EQ(cpu["AddressWidth"], "64");

    Client c;
    c.AllowMissingFields = true;
    // Many rows are expected here, so Query is called directly rather than through One.
    queryResult services = c.Query("select * from Win32_Service", {"Name", "State", "AcceptStop"},
                                   {}, std::chrono::seconds(30), {});
    ASSERT_FALSE(services.err) << services.err.Text();
    ASSERT_FALSE(services.res.empty());
    for (const auto& row : services.res) {
        // at() throws on an absent column, so every service row must carry both columns.
        EXPECT_FALSE(row.at("Name").empty());
        EXPECT_TRUE(IsBool(row.at("AcceptStop"))) << row.at("Name");
    }

    // Text arrays are lists of JSON strings; an unset array is empty text.
    queryResult nics =
        c.Query("select * from Win32_NetworkAdapterConfiguration",
                {"IPAddress", "DNSServerSearchOrder", "Index"}, {}, std::chrono::seconds(30), {});
    ASSERT_FALSE(nics.err) << nics.err.Text();
    bool sawList = false;
    for (const auto& row : nics.res) {
        for (const char* col : {"IPAddress", "DNSServerSearchOrder"}) {
            const std::string& v = row.at(col);
            if (v.empty()) continue;
            sawList = true;
            EXPECT_EQ(v.front(), '[') << v;
            EXPECT_EQ(v.back(), ']') << v;
            // rfind at position 0 is a starts-with test: a non-empty list opens with a quoted
            // string.
            EXPECT_TRUE(v == "[]" || v.rfind("[\"", 0) == 0) << v;
        }
    }
    // Fails on a machine where no adapter has an address list or a DNS list.
    EXPECT_TRUE(sawList);
}

TEST(WmiEngineTest, WithoutMissingFieldsARowLackingAColumnIsDroppedWithAnError) {
    Client strict;
    // Without AllowMissingFields, the one missing column drops the single BIOS row, and the result
    // becomes this error.
    queryResult r = strict.Query("select * from Win32_BIOS ", {"Manufacturer", "NoSuchProperty"},
                                 {}, std::chrono::seconds(0), {});
    EXPECT_TRUE(r.res.empty());
    EXPECT_EQ(r.err.Text(),
              "wmi: cannot load field \"NoSuchProperty\" into a \"\": no such struct field");
}

TEST(WmiEngineTest, MissingNamespaceClassAndBadQueryAreComErrors) {
    Client c;
    c.AllowMissingFields = true;
    // The second member of the connection arguments names the namespace. The description is
    // reported on its own and also in parentheses inside the error text.
    queryResult ns = c.Query("select * from Win32_BIOS ", {"Name"}, {}, std::chrono::seconds(30),
                             {"", "root\\NoSuchNamespace"});
    ASSERT_TRUE(ns.err);
    ASSERT_TRUE(ns.comDescription.has_value());
    EXPECT_EQ(*ns.comDescription, "Invalid namespace");
    EXPECT_NE(ns.err.Text().find("(Invalid namespace)"), std::string::npos) << ns.err.Text();

    queryResult cls = c.Query("select * from Win32_NoSuchClass ", {"Name"}, {},
                              std::chrono::seconds(30), {"", "root\\cimv2"});
    ASSERT_TRUE(cls.err);
    EXPECT_EQ(cls.comDescription.value_or(""), "Invalid class");

    // An existing class whose condition matches nothing is no error.
    queryResult none = c.Query("select * from Win32_Service where Name = 'NoSuchService'", {"Name"},
                               {}, std::chrono::seconds(30), {});
    EXPECT_FALSE(none.err) << none.err.Text();
    EXPECT_TRUE(none.res.empty());

    // A truncated statement fails in the service's parser, not on a class or namespace.
    queryResult bad = c.Query("select * from", {"Name"}, {}, std::chrono::seconds(30), {});
    ASSERT_TRUE(bad.err);
    EXPECT_EQ(bad.comDescription.value_or(""), "Invalid query");
}

// Every proxy blanket set while it lives answers a failure.
class BlanketFails {
  public:
    // Installs the failure for every later proxy-blanket call in the engine. The destructor puts
    // back S_OK, so the failure ends with the scope. Copying is deleted so that only one object
    // resets it.
    explicit BlanketFails(HRESULT hr) { wmidetail::SetProxyBlanketFailureForTesting(hr); }
    ~BlanketFails() { wmidetail::SetProxyBlanketFailureForTesting(S_OK); }
    BlanketFails(const BlanketFails&) = delete;
    BlanketFails& operator=(const BlanketFails&) = delete;
};

// A proxy blanket that cannot be set leaves the queries going; a query or
// method-path query that then fails names the blanket's failure after its own.
TEST(WmiEngineTest, AFailedProxyBlanketIsNamedByTheCallThatThenFails) {
    Client c;
    c.AllowMissingFields = true;
    // Prefix of the note appended to a failed call's error when its blanket had failed.
    const std::string named = "(after the proxy blanket failed: ";
    // A blanket that is set (or an object without a proxy) adds nothing.
    queryResult plain = c.Query("select * from Win32_NoSuchClass ", {"Name"}, {},
                                std::chrono::seconds(30), {"", "root\\cimv2"});
    ASSERT_TRUE(plain.err);
    // Without an injected failure, the note must not appear.
    EXPECT_EQ(plain.err.Text().find(named), std::string::npos) << plain.err.Text();

    // Expected text after the prefix for an access-denied blanket. S_OK has no text, so a blanket
    // that was set contributes nothing.
    const std::string refused = wmidetail::BlanketFailureText(E_ACCESSDENIED);
    ASSERT_FALSE(refused.empty()) << "set-up: no text for the blanket's failure";
    EXPECT_EQ(wmidetail::BlanketFailureText(S_OK), "");
    queryResult ok, failed, methods;
    {
        // The injected failure lasts only for this block. All three calls are made inside it, and
        // their results are checked after it.
        BlanketFails blanket(E_ACCESSDENIED);
        // A namespace spelled as in no other test: its connection is made now.
        const ConnectArgs fresh{"", "ROOT\\cimv2"};
        // Expected to succeed: a failed blanket alone does not stop a query.
        ok = c.Query("select * from Win32_OperatingSystem ", {"Caption"}, {},
                     std::chrono::seconds(30), fresh);
        failed = c.Query("select * from Win32_NoSuchClass ", {"Name"}, {}, std::chrono::seconds(30),
                         fresh);
        // A condition that does not parse fails the method path's query call.
        windata::WMIQuery q;
        q.Table = "Win32_Process";
        q.Condition = "ProcessId =";
        q.Columns = {"Name"};
        q.Methods = {windata::MethodInvocation{"GetOwner", {}, "User"}};
        // Runs the method path with a 30-second limit. Its query fails on the unparsable
        // condition.
        methods = QueryMethods(q, std::chrono::seconds(30));
    }
    EXPECT_FALSE(ok.err) << ok.err.Text();
    EXPECT_EQ(ok.res.size(), 1u);
    ASSERT_TRUE(failed.err);
    EXPECT_EQ(failed.comDescription.value_or(""), "Invalid class");
    // The note follows the call's own error text, with the blanket's failure text right after the
    // prefix.
    EXPECT_NE(failed.err.Text().find(named + refused), std::string::npos) << failed.err.Text();
    ASSERT_TRUE(methods.err);
    EXPECT_NE(methods.err.Text().find(named + refused), std::string::npos) << methods.err.Text();
}

// A SAFEARRAY in a VARIANT, filled by the caller.
template <class T>
void PutArray(Variant& v, VARTYPE type, const std::vector<T>& items) {
    // A zero-based, one-dimensional array sized to the items. ASSERT in a void function returns
    // early, leaving v untouched on failure.
    SAFEARRAY* sa = ::SafeArrayCreateVector(type, 0, static_cast<ULONG>(items.size()));
    ASSERT_NE(sa, nullptr);
    for (LONG i = 0; i < static_cast<LONG>(items.size()); i++) {
        T item = items[i];
        // Pointer elements (BSTR, interfaces) are passed as themselves, and copied.
        void* element = &item;
        // SafeArrayPutElement takes a BSTR or interface pointer itself, not its address, and
        // stores a copy of the string or an added reference, so the caller keeps its own.
        if constexpr (std::is_pointer_v<T>) element = item;
        ASSERT_EQ(::SafeArrayPutElement(sa, &i, element), S_OK);
    }
    // Put empties v. From here v owns the array and frees it along with its elements.
    VARIANT* raw = v.Put();
    raw->vt = VT_ARRAY | type;
    raw->parray = sa;
}

std::string Text(const Variant& v, CIMTYPE cim = CIM_EMPTY,
                 const std::vector<std::string>& sub = {}) {
    return wmidetail::VariantText(v.Get(), cim, sub, true);
}

TEST(WmiEngineTest, ConnectionsAreKeptPerNamespaceAndAFailedOneIsTriedAgain) {
    Client c;
    c.AllowMissingFields = true;
    // Two rounds show that a namespace that failed to connect is tried again rather than
    // remembered: the second round gets the same description.
    for (int round = 0; round < 2; ++round) {
        queryResult bad = c.Query("select * from Win32_BIOS ", {"Name"}, {},
                                  std::chrono::seconds(30), {"", "root\\NoSuchNamespace"});
        EXPECT_EQ(bad.comDescription.value_or(""), "Invalid namespace") << round;
        // The empty namespace and root\cimv2 must both answer, with the empty one asked again
        // after the other.
        for (const char* ns : {"", "root\\cimv2", ""}) {
            queryResult ok = c.Query("select * from Win32_OperatingSystem ", {"Caption"}, {},
                                     std::chrono::seconds(30), {"", ns});
            EXPECT_FALSE(ok.err) << ns << ": " << ok.err.Text();
            EXPECT_EQ(ok.res.size(), 1u);
        }
    }
}

// The VARIANT of one kind, emptied first; the caller sets its value.
VARIANT* OfKind(Variant& v, VARTYPE type) {
    // Put releases whatever v held. Only vt is set, so the caller writes the matching union
    // member, and any BSTR or interface put there is then owned by v.
    VARIANT* raw = v.Put();
    raw->vt = type;
    return raw;
}

TEST(WmiValueTextTest, TableOfKinds) {
    // Declared outside the table because the texts case captures them by reference. b holds quotes
    // to check JSON escaping.
    Bstr a("a"), b("b \"q\"");
    struct Case {
        const char* name;
        std::function<void(Variant&)> set;
        CIMTYPE cim;
        std::string want;
    };
    // Each case fills a fresh VARIANT and names the CIM type passed with it. CIM_EMPTY is used
    // where only the VARIANT type is under test.
    const Case cases[] = {
        {"null", [](Variant& v) { OfKind(v, VT_NULL); }, CIM_EMPTY, ""},
        {"empty", [](Variant& v) { OfKind(v, VT_EMPTY); }, CIM_EMPTY, ""},
        {"int32", [](Variant& v) { OfKind(v, VT_I4)->lVal = -1; }, CIM_SINT32, "-1"},
        // A uint32 travels as VT_I4.
        {"uint32", [](Variant& v) { OfKind(v, VT_I4)->lVal = -1; }, CIM_UINT32, "4294967295"},
        {"int64", [](Variant& v) { OfKind(v, VT_I8)->llVal = -9000000000LL; }, CIM_EMPTY,
         "-9000000000"},
        {"uint64", [](Variant& v) { OfKind(v, VT_UI8)->ullVal = 18446744073709551615ULL; },
         CIM_EMPTY, "18446744073709551615"},
        {"int8", [](Variant& v) { OfKind(v, VT_I1)->cVal = -5; }, CIM_EMPTY, "-5"},
        {"uint8", [](Variant& v) { OfKind(v, VT_UI1)->bVal = 200; }, CIM_EMPTY, "200"},
        {"real32", [](Variant& v) { OfKind(v, VT_R4)->fltVal = 0.1f; }, CIM_EMPTY,
         "0.10000000149011612"},
        {"real32 exact", [](Variant& v) { OfKind(v, VT_R4)->fltVal = 2.5f; }, CIM_EMPTY, "2.5"},
        {"real64", [](Variant& v) { OfKind(v, VT_R8)->dblVal = 2.5; }, CIM_EMPTY, ""},
        {"date", [](Variant& v) { OfKind(v, VT_DATE)->date = 45000.5; }, CIM_EMPTY, ""},
        {"true", [](Variant& v) { OfKind(v, VT_BOOL)->boolVal = VARIANT_TRUE; }, CIM_EMPTY, "true"},
        {"false", [](Variant& v) { OfKind(v, VT_BOOL)->boolVal = VARIANT_FALSE; }, CIM_EMPTY,
         "false"},
        // UTF-8, unchanged.
        {"text",
         [](Variant& v) {
             // The Variant owns this allocation. The expected text is the UTF-8 encoding of the
             // wide literal, with quotes left unescaped for a single value.
             OfKind(v, VT_BSTR)->bstrVal = ::SysAllocString(L"Gr\u00fc\u00dfe \"x\"");
         },
         CIM_EMPTY,
         "Gr\xc3\xbc\xc3\x9f"
         "e \"x\""},
        {"no texts", [](Variant& v) { PutArray<BSTR>(v, VT_BSTR, {}); }, CIM_EMPTY, "[]"},
        {"texts",
         [&](Variant& v) {
             // The array stores copies of a's and b's strings.
             PutArray<BSTR>(v, VT_BSTR, {a.Get(), b.Get()});
         },
         CIM_EMPTY, "[\"a\",\"b \\\"q\\\"\"]"},
        {"uint16s",
         [](Variant& v) {
             // Non-text arrays still become lists of JSON strings.
             PutArray<USHORT>(v, VT_UI2, {1, 2});
         },
         CIM_EMPTY, "[\"1\",\"2\"]"},
        {"uint32s",
         [](Variant& v) {
             // Same bits as the int32s case: CIM_UINT32 with the array flag reads -1 as 2^32-1 =
             // 4294967295.
             PutArray<LONG>(v, VT_I4, {-1, 7});
         },
         CIM_UINT32 | CIM_FLAG_ARRAY, "[\"4294967295\",\"7\"]"},
        {"int32s",
         [](Variant& v) {
             PutArray<LONG>(v, VT_I4, {-1, 7});
         },
         CIM_SINT32 | CIM_FLAG_ARRAY, "[\"-1\",\"7\"]"},
        {"booleans",
         [](Variant& v) {
             // VARIANT_BOOL is not a pointer, so each element is passed by address.
             PutArray<VARIANT_BOOL>(v, VT_BOOL, {VARIANT_TRUE, VARIANT_FALSE});
         },
         CIM_EMPTY, "[\"true\",\"false\"]"},
        {"real32s", [](Variant& v) { PutArray<float>(v, VT_R4, {2.5f}); }, CIM_EMPTY, "[\"2.5\"]"},
        {"real64s", [](Variant& v) { PutArray<double>(v, VT_R8, {2.5}); }, CIM_EMPTY, "[\"\"]"},
    };
    // A single real32 is expected as the shortest text of its double value, so 0.1f reads
    // 0.10000000149011612, while 2.5f stays 2.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant v;
        c.set(v);
        EXPECT_EQ(Text(v, c.cim), c.want);
    }
}

// The first object of a query, straight from the service.
ComPtr<IWbemClassObject> FirstObject(const std::string& wql) {
    // Left null on every failure below, so the caller's ASSERT_TRUE catches any failed step. COM
    // must already be initialised on this thread.
    ComPtr<IWbemClassObject> obj;
    ComPtr<IWbemLocator> locator;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, locator.PutVoid()))) {
        return obj;
    }
    ComPtr<IWbemServices> services;
    Bstr ns("ROOT\\CIMV2");
    if (FAILED(locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Put()))) {
        return obj;
    }
    ComPtr<IEnumWbemClassObject> objects;
    Bstr lang("WQL"), text(wql);
    if (FAILED(services->ExecQuery(lang.Get(), text.Get(), WBEM_FLAG_FORWARD_ONLY, nullptr,
                                   objects.Put()))) {
        return obj;
    }
    ULONG n = 0;
    // Waits without limit for one object. A failed or empty enumeration leaves obj null, and the
    // returned count is not checked.
    objects->Next(static_cast<LONG>(WBEM_INFINITE), 1, obj.Put(), &n);
    return obj;
}

TEST(WmiValueTextTest, ObjectValuesWithSubColumns) {
    // FirstObject uses COM directly, so this thread joins the multithreaded apartment for the
    // length of the test.
    platform::ComApartment apartment(COINIT_MULTITHREADED);
    ASSERT_TRUE(apartment.Ok());
    ComPtr<IWbemClassObject> os = FirstObject("select * from Win32_OperatingSystem");
    ComPtr<IWbemClassObject> bios = FirstObject("select * from Win32_BIOS");
    ASSERT_TRUE(os);
    ASSERT_TRUE(bios);
    Variant caption;
    ASSERT_EQ(os->Get(L"Caption", 0, caption.Put(), nullptr, nullptr), S_OK);
    // The caption read straight from the service is the expected value below.
    std::string captionText = Bstr::ToUtf8(caption.Get().bstrVal);

    Variant v;
    VARIANT* raw = v.Put();
    raw->vt = VT_UNKNOWN;
    // The Variant releases punkVal when cleared, so a reference is added to balance it while os
    // keeps its own.
    raw->punkVal = os.Get();
    raw->punkVal->AddRef();
    // Keys in ascending order, every value a string, a missing one absent.
    EXPECT_EQ(Text(v, CIM_OBJECT, {"Primary", "Caption", "NoSuch"}),
              "{\"Caption\":\"" + captionText + "\",\"Primary\":\"true\"}");
    EXPECT_EQ(Text(v, CIM_OBJECT), "");  // no sub-columns: empty text

    // PutArray's Put releases the single object held before. The array holds added references to
    // both objects.
    PutArray<IUnknown*>(v, VT_UNKNOWN, {os.Get(), bios.Get()});
    // Win32_BIOS has no Primary property, so the second element is an empty object. Without
    // sub-columns every element is {}, unlike the empty text for a single object.
    EXPECT_EQ(Text(v, CIM_OBJECT | CIM_FLAG_ARRAY, {"Primary"}), "[{\"Primary\":\"true\"},{}]");
    EXPECT_EQ(Text(v, CIM_OBJECT | CIM_FLAG_ARRAY), "[{},{}]");

    // A list of VARIANTs: objects stay objects, other values become strings.
    SAFEARRAY* sa = ::SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(sa, nullptr);
    Variant first, second;
    VARIANT* f = first.Put();
    f->vt = VT_UNKNOWN;
    f->punkVal = os.Get();
    f->punkVal->AddRef();
    VARIANT* s = second.Put();
    s->vt = VT_I2;
    s->iVal = 3;
    LONG i0 = 0, i1 = 1;
    // SafeArrayPutElement copies each VARIANT, adding a reference to the object, so first and
    // second still release their own.
    ASSERT_EQ(::SafeArrayPutElement(sa, &i0, f), S_OK);
    ASSERT_EQ(::SafeArrayPutElement(sa, &i1, s), S_OK);
    // Clears the object array before the VARIANT list takes its place.
    raw = v.Put();
    raw->vt = VT_ARRAY | VT_VARIANT;
    raw->parray = sa;
    // The VT_I2 element 3 becomes the string "3". The object element is written with the
    // sub-columns as above.
    EXPECT_EQ(Text(v, CIM_EMPTY, {"Primary"}), "[{\"Primary\":\"true\"},\"3\"]");
}

}  // namespace
}  // namespace quillet::connectors
