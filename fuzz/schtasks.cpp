// The two listings of the task scheduler: the XML listing (cut into tasks,
// each definition read and turned into records) and the verbose CSV listing.
// The input is the XML listing, a NUL byte, then the CSV listing; without a
// NUL byte the whole input is read as either.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/modules/windows/schedules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    std::string_view whole = fuzz::Text(data, size);
    auto [xml, csvText] = fuzz::Split(whole, '\0');
    if (xml.size() == whole.size()) csvText = whole;
    std::vector<types::TaskCsv> csv;
    (void)windows::ReadTaskCsv(std::string(csvText), csv);
    std::vector<types::XMLTask> tasks;
    if (!windows::CutScheduleTasks(std::string(xml), tasks))
        tasks = {{"\\whole", std::string(xml)}};
    win_tools::SidSet sids;
    for (const types::XMLTask& cut : tasks) {
        auto task = types::Task::Parse(cut.XMLString);
        if (!task.ok()) continue;
        (void)windows::ScheduleRecords(cut, task.value(), csv, sids);
    }
    return 0;
}
