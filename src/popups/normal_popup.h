// NormalPopup: a title, a description, one button or two (positive and negative) and a close
// button, from "NormalPopupSingle.csb" or "NormalPopupDouble.csb". When it has finished
// disappearing it tells its opener which control closed it.
#pragma once

#include "src/popups/basic_popup.h"

#include <functional>
#include <string>

namespace raro::app {

class NormalPopup : public BasicPopup {
public:
    enum class PressedButtonType { Positive = 0, Negative = 1, None = 2 };
    // What the popup looks up in its layout: "popupContent" anywhere below the root, the texts and
    // buttons as its direct children, and the timeline's clips.
    static constexpr const char* kContentName = "popupContent";
    static constexpr const char* kTitleName = "txtTitle";
    static constexpr const char* kDescriptionName = "txtDescription";
    static constexpr const char* kSingleButtonName = "btnOK";
    static constexpr const char* kPositiveButtonName = "btnYes";
    static constexpr const char* kNegativeButtonName = "btnNo";
    static constexpr const char* kCloseButtonName = "btnClose";
    static constexpr const char* kClips[] = { "Appear", "Idle", "Disappear" };

    struct PopupData {
        PopupData(std::string layoutFile, std::string title, std::string description, bool isSingleButton,
                  std::string positiveButtonText, std::string negativeButtonText);
        std::string layoutFile;          // full path
        std::string title;
        std::string description;
        bool isSingleButton;
        std::string positiveButtonText;
        std::string negativeButtonText;
    };

    // Creates the popup, adds it to parent and shows it; null (logged) when it cannot be built.
    static NormalPopup* create(Node* parent, const PopupData& data);
    static NormalPopup* createSingleButtonPopup(Node* parent, const std::string& title, const std::string& description,
                                                const std::string& buttonText, const std::string& layoutFile);
    static NormalPopup* createDoubleButtonPopup(Node* parent, const std::string& title, const std::string& description,
                                                const std::string& positiveText, const std::string& negativeText,
                                                const std::string& layoutFile);

    const char* typeName() const override { return "NormalPopup"; }
    using BasicPopup::init;
    virtual bool init(const PopupData& data);

    PressedButtonType pressedButtonType { PressedButtonType::None };
    std::function<void(PressedButtonType)> buttonCallback;

protected:
    void onHideFinished() override;

private:
    void positiveBtnPressed(Node* sender, TouchEventType type);
    void negativeBtnPressed(Node* sender, TouchEventType type);
    void answer(Node* sender, TouchEventType type, PressedButtonType answer);
    bool bindButton(Node* content, const std::string& name, const std::string& text,
                    void (NormalPopup::*handler)(Node*, TouchEventType));
};

}
