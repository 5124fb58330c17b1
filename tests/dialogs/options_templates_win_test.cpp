// Every template of the settings dialogs is a Japanese resource and holds the controls their
// procedures address.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Returns TRUE only for WM_INITDIALOG and leaves every other message to default handling, so a
// dialog shows its template's controls with no program logic behind them.
INT_PTR CALLBACK inert(HWND, UINT message, WPARAM, LPARAM) noexcept {
    return message == WM_INITDIALOG;
}

// Both ends are included: range(4220, 4227) gives eight ids.
std::vector<int> range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

TEST(SettingsDialogTemplates, EveryNamedControlIsThere) {
    // The options page 3700 holds two swatches of the dialog's own class.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Pexaron_ocol_class";
    // A template that names an unregistered control class fails to create, so 3700 needs this
    // class first. A zero atom (registration failed) skips the unregistration at the end.
    const ATOM swatch = RegisterClassExW(&wc);
    struct Template {
        int id;
        std::vector<int> controls;
    };
    // Each row is a template id and the controls it must hold; ids 1 and 2 are IDOK and IDCANCEL.
    std::vector<Template> templates = {
        {3500, {3501, 1, 2, 3502}},
        {3600, {3620, 3621, 3622, 3623, 3633, 3634, 3640}},
        {3700, {3711, 3712, 3713, 3721, 3722, 3723, 3726, 3727, 3728, 3732,
                3733, 3743, 3744, 3745, 3750, 3760, 3771, 3772, 3781, 3782}},
        {3800, {3812, 3813, 3822, 3823, 3825, 3826, 3828, 3829, 3843, 3844, 3847, 3848, 3851, 3852}},
        {3900, {3912, 3913, 3915, 3916, 3918, 3919, 3931, 3932, 3941, 3942, 3950, 3960}},
        {4200, {}},
        {4300, {4311, 4312, 4313, 4321}},
        {5700, {5750, 5721, 5740, 5741, 5730, 5731, 5732, 5733}},
        {4400, {1, 4410, 4420, 4421, 4422, 4430}},
        {5600, {5610, 5611, 5612, 1, 2}},
        {5800, {5811, 5812, 5813, 5814, 1, 2}},
        {6700, {6701, 1}},
    };
    // Index 5 is template 4200, so this depends on the order of the list above. It gains four rows
    // of eight ids, 32 controls in all.
    for (const std::vector<int>& row :
         {range(4220, 4227), range(4230, 4237), range(4240, 4247), range(4250, 4257)})
        templates[5].controls.insert(templates[5].controls.end(), row.begin(), row.end());
    // The pages are children: they are made inside the options dialog, as the program makes them.
    HWND host = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(3500), nullptr, inert, 0);
    ASSERT_NE(host, nullptr);
    for (const Template& t : templates) {
        // Fails if the template exists only under another language.
        EXPECT_NE(FindResourceExW(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(t.id),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
                  nullptr)
            << t.id << " is not a Japanese resource";
        // Templates 3600, 3700, 3800, 3900, 4200 and 4300 are made as children of the 3500 host;
        // the rest are top-level.
        const bool page = t.id >= 3600 && t.id <= 4300;
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(t.id),
                                         page ? host : nullptr, inert, 0);
        ASSERT_NE(dialog, nullptr) << t.id;
        for (int control : t.controls)
            EXPECT_NE(GetDlgItem(dialog, control), nullptr) << t.id << " " << control;
        DestroyWindow(dialog);
    }
    // The host goes last, after every page made inside it has been destroyed.
    DestroyWindow(host);
    if (swatch) UnregisterClassW(L"Pexaron_ocol_class", GetModuleHandleW(nullptr));
}

}  // namespace
