#pragma once
// What the ink and white dialog tests share: an application object whose task image source reads the system's
// own print files from a program folder of the test's own, the language pack's dialogs and strings, and print
// files made by pattern.
#include "app/core/testing/app_fixture.h"
#include "common/task_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

class InkDlgFixture : public AppFixtureBase
{
  public:
    InkDlgFixture()
    {
        AfxUiInit();
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            folder.AddBytes("Driver/RIP/" + name, bytes);
        source.Init(folder.Home().c_str());
        app->MachineConfig().SetTaskSource(&source);
        pack = std::make_shared<CResourcePack>();
        std::string error;
        packLoaded = pack->LoadFile(INKDLG_LANGUAGE_PACK, &error);
        CResourceChain::Get().AddModule("InkDlgTest", pack, 0);
        ui_test::TakeMessageBoxes();
    }
    ~InkDlgFixture()
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("InkDlgTest");
        app->MachineConfig().SetTaskSource(nullptr);
    }

    // A print file of the system's own header in the program folder; fill gives each plane line.
    std::string MakePrintFile(const std::string& name, int width, int height, int planes, int bits,
                              const PlaneLineFill& fill, int xDpi = 720, int yDpi = 720)
    {
        PrintFileLayout layout;
        layout.width = width;
        layout.height = height;
        layout.planes = planes;
        layout.bitsPerPixel = bits;
        layout.xDpi = xDpi;
        layout.yDpi = yDpi;
        const std::string path = folder.Path(name);
        EXPECT_TRUE(WritePrintFile(path, layout, fill));
        return path;
    }
    // The test RIP driver (a copy of driverPath) in the RIP folder, described for "tig" files, and the RIP
    // descriptions read again.
    void AddTestDriver(const std::string& driverPath)
    {
        folder.AddTestDriver(driverPath);
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    }
    static tag_PRINT_TASKITEM TaskOf(const std::string& path)
    {
        tag_PRINT_TASKITEM task{};
        task.nImageCount = 1;
        task.Images[0].nMode = 1;
        std::strncpy(task.Images[0].szPath, path.c_str(), sizeof task.Images[0].szPath - 1);
        return task;
    }
    // Serves the UI thread until cond holds.
    static void Until(const std::function<bool()>& cond)
    {
        while (!cond()) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CTestFolder folder;
    CImgDataSrc source;
    std::shared_ptr<CResourcePack> pack;
    bool packLoaded = false;
};
