// Questions to the user: an installed handler, and the headless answers.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace BinaryNinja;
using zbtest::RecordingListener;

namespace {

struct SaveCall {
  std::string prompt, ext, default_name;
};
struct BoxCall {
  std::string title, text;
  BNMessageBoxButtonSet buttons;
  BNMessageBoxIcon icon;
};

class RecordingHandler : public InteractionHandler {
public:
  std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext,
                                                  const std::string& default_name) override {
    saves.push_back({prompt, ext, default_name});
    if (throw_on_save) throw std::runtime_error("handler broke");
    return answer;
  }
  BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                          BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) override {
    boxes.push_back({title, text, buttons, icon});
    return YesButton;
  }

  std::optional<std::string> answer;
  bool throw_on_save = false;
  std::vector<SaveCall> saves;
  std::vector<BoxCall> boxes;
};

class Interaction : public testing::Test {
protected:
  void TearDown() override {
    RegisterInteractionHandler(nullptr);
    BNSetSaveFileNameAnswer(nullptr);
  }
};

TEST_F(Interaction, HandlerReceivesTheQuestionsAndGivesTheAnswers) {
  RecordingHandler handler;
  RegisterInteractionHandler(&handler);

  handler.answer = "/tmp/out dir/file.dwarf";
  char* result = reinterpret_cast<char*>(1);
  ASSERT_TRUE(BNGetSaveFileNameInput(&result, "Save Location", "", ""));
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "/tmp/out dir/file.dwarf");
  BNFreeString(result);

  handler.answer.reset();
  result = reinterpret_cast<char*>(1);
  EXPECT_FALSE(BNGetSaveFileNameInput(&result, "Second", "bin", "name.bin"));
  EXPECT_EQ(result, nullptr);

  ASSERT_EQ(handler.saves.size(), 2u);
  EXPECT_EQ(handler.saves[0].prompt, "Save Location");
  EXPECT_EQ(handler.saves[1].prompt, "Second");
  EXPECT_EQ(handler.saves[1].ext, "bin");
  EXPECT_EQ(handler.saves[1].default_name, "name.bin");

  EXPECT_EQ(BNShowMessageBox("Info", "DWARF saved here: /x 100%", OKButtonSet, InformationIcon), YesButton);
  EXPECT_EQ(ShowMessageBox("Careful", "text", YesNoButtonSet, WarningIcon), YesButton);
  ASSERT_EQ(handler.boxes.size(), 2u);
  EXPECT_EQ(handler.boxes[0].title, "Info");
  EXPECT_EQ(handler.boxes[0].text, "DWARF saved here: /x 100%");
  EXPECT_EQ(handler.boxes[0].buttons, OKButtonSet);
  EXPECT_EQ(handler.boxes[0].icon, InformationIcon);
  EXPECT_EQ(handler.boxes[1].buttons, YesNoButtonSet);
  EXPECT_EQ(handler.boxes[1].icon, WarningIcon);
}

TEST_F(Interaction, FailingHandlerCancels) {
  RecordingHandler handler;
  handler.throw_on_save = true;
  RegisterInteractionHandler(&handler);
  EXPECT_EQ(GetSaveFileNameInput("Save Location"), std::nullopt);
  EXPECT_EQ(handler.saves.size(), 1u);
}

TEST_F(Interaction, HeadlessSaveDialogCancelsUnlessAnAnswerIsConfigured) {
  EXPECT_EQ(GetSaveFileNameInput("Save Location"), std::nullopt);
  BNSetSaveFileNameAnswer("/tmp/answer.bin");
  EXPECT_EQ(GetSaveFileNameInput("Save Location"), "/tmp/answer.bin");
  BNSetSaveFileNameAnswer("");
  EXPECT_EQ(GetSaveFileNameInput("Save Location"), std::nullopt);
  EXPECT_FALSE(BNGetSaveFileNameInput(nullptr, "no result pointer", "", ""));
}

TEST_F(Interaction, HeadlessMessageBoxGoesToTheLogAndChangesNothing) {
  RecordingListener listener;
  struct Case {
    BNMessageBoxButtonSet buttons;
    BNMessageBoxIcon icon;
    BNMessageBoxButtonResult answer;
    BNLogLevel level;
  };
  const Case cases[] = {
      {OKButtonSet, InformationIcon, OKButton, InfoLog},
      {YesNoButtonSet, QuestionIcon, NoButton, InfoLog},
      {YesNoCancelButtonSet, WarningIcon, CancelButton, WarningLog},
      {OKButtonSet, ErrorIcon, OKButton, ErrorLog},
  };
  for (const Case& c : cases) EXPECT_EQ(BNShowMessageBox("Title", "Body {} 5%", c.buttons, c.icon), c.answer);
  auto records = listener.containing("Title: Body {} 5%");
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].level, cases[i].level);
}

TEST_F(Interaction, HeadlessMessageBoxWithoutListenersIsShownOnStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(BNShowMessageBox("Info", "DWARF saved here: /tmp/x %s", OKButtonSet, InformationIcon), OKButton);
  EXPECT_EQ(BNShowMessageBox("Oops", "bad {}", OKButtonSet, ErrorIcon), OKButton);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[message box] Info: DWARF saved here: /tmp/x %s\n[error] Oops: bad {}\n");
}

}  // namespace
