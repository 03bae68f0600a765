#pragma once
// CDialogBuilder: builds a control tree from skin XML (a file under the resource path, or
// XML text starting with "<"). Tags: Window, Font, Default, Include, and the control tags;
// other tags go to the callback's CreateControl.
#include <memory>

#include "toolkit/UIWindow.h"

class CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();
    CDialogBuilder(const CDialogBuilder&) = delete;
    CDialogBuilder& operator=(const CDialogBuilder&) = delete;

    // Loads xml and builds it. With a manager, the Window tag's attributes, fonts and
    // defaults go to that manager. With a parent container, the built controls are added
    // to it. Returns the first built control, or null when the skin cannot be read, or when
    // its includes run in a circle, nest deeper than 16 levels or repeat a file more than 256
    // times (then nothing of it is built; GetLastError says which).
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr,
                       IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds again from the skin loaded last (list rows built many times).
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Text of the last load or parse failure.
    CDuiString GetLastError() const;

    // Makes a control for a tag of the toolkit's vocabulary; null for an unknown tag.
    static CControlUI* CreateStockControl(LPCTSTR tag);
    // Finds a skin file: the resource path first, then the instance path; absolute paths
    // as they are. Empty when it does not exist.
    static CDuiString ResolveSkinPath(LPCTSTR file);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
