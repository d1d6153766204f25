// The sample program's code, run against the simulated driver.

#include <cstdio>
#include <string>

#include "driver_fixture.h"
#include "qorv_sample.h"

using namespace qorvtest;

namespace {

using SampleTest = DriverTest;

// Collects what the sample prints by giving it a temporary file as its output and reading that
// back in chunks of 256 bytes. If no file can be made, result keeps the caller's value and the
// returned message fails the text comparison.
std::string RunSample(int& result)
{
    std::FILE* out = std::tmpfile();
    if (!out)
        return "no temporary file";
    result = RunQorvSample(out);
    std::string text;
    // The stream stands at its end after the writing, and C requires a repositioning between
    // writing and reading the same stream.
    std::rewind(out);
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), out)) > 0)
        text.append(chunk, n);
    std::fclose(out);
    return text;
}

TEST_F(SampleTest, ShowsTheBoard)
{
    key_.SetDword("FANNODES", 2);
    // FANNODES is 2 but only FAN0Title is set, so fan 1 takes the "no title, error 2" path and
    // still shows its reading.
    key_.SetDword("VINNODES", 2);
    key_.SetDword("TMPNODES", 1);
    key_.SetText("FAN0Title", "CPU Fan");
    key_.SetText("VIN0Title", "Vcore");
    key_.SetText("VIN1Title", "+12V");
    key_.SetText("VIN1Factor", "0.0625");
    key_.SetText("TMP0Title", "CPU");

    QORVSIM_MODEL model{};
    model.FanWord[0] = 2400;
    model.FanWord[1] = 0;
    model.VoltageRaw[0] = 75;
    // With VIN1Factor, 192 * 0.0625 = 12.000 V. VIN0 has no factor, and its 75 must show as 1.200
    // V, which is 0.016 V a step.
    model.VoltageRaw[1] = 192;
    model.Temperature[0] = 41;
    model.DioConfig = 0x00F0;
    model.DioInput = 0x0003;
    model.DioOutput = 0x0050;
    model.CdConfig = 0x0F;
    model.CdInput = 0x81;
    model.WdtTimeout = 30;
    model.WdtOption = 1;
    ASSERT_TRUE(sim_->SetModel(model));

    int result = -1;
    const std::string text = RunSample(result);
    EXPECT_EQ(0, result);
    EXPECT_EQ("Fans: 2\n"
              "  0: CPU Fan\n"
              "  1: (no title, error 2)\n"
              "Voltages: 2\n"
              "  0: Vcore\n"
              "  1: +12V\n"
              "Temperatures: 1\n"
              "  0: CPU\n"
              "Reading:\n"
              "  fan 0: 2400\n"
              "  fan 1: 0\n"
              "  voltage 0: 1.200 V\n"
              "  voltage 1: 12.000 V\n"
              "  temperature 0: 41.0 C\n"
              "DIO port: config 0x00F0, input 0x0003, output 0x0050\n"
              "CD port: config 0x0F, input 0x81\n"
              "Watchdog: timeout 30, option 1\n",
              text);
}

} // namespace
