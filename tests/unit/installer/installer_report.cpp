// Reading the test installer's reports, waiting for one, releasing the
// installers, and directing them through the environment.
#include "installer_report.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "support/test_support.h"

namespace installer_report {

namespace {
std::string ReportPath(const std::string& reports, const std::string& installFolderName)
{
    // The report is <installFolderName>.txt inside reports.
    return testing_support::Join(reports, installFolderName + ".txt");
}
}  // namespace

Report Read(const std::string& reports, const std::string& installFolderName)
{
    Report report;
    std::ifstream in(ReportPath(reports, installFolderName), std::ios::binary);
    std::string line;
    // Each line splits at its first '='; lines without one are skipped, a repeated key keeps its
    // last value, and a missing file gives an empty map.
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

bool WaitFor(const std::string& reports, const std::string& installFolderName)
{
    // Polls every 20 ms; waited counts only the sleeps, so at most 3000 checks.
    for (int waited = 0; waited < 60000; waited += 20) {
        if (testing_support::Exists(ReportPath(reports, installFolderName))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void Release(const std::string& reports)
{
    // The installers test only that this file exists; the text is arbitrary.
    testing_support::WriteText(testing_support::Join(reports, "release"), "go");
}

void Direct(const std::string& reports, const std::string& mode, const std::string& exitCode)
{
    // Set in this process, so installers started later inherit them.
    testing_support::SetEnvironment("QDX_INSTALLER_REPORTS", reports);
    testing_support::SetEnvironment("QDX_INSTALLER_MODE", mode);
    testing_support::SetEnvironment("QDX_INSTALLER_EXIT", exitCode);
}

}  // namespace installer_report
