/*
 * Pins the texts and numbers of constants that several source files include: window messages,
 * clipboard formats, curve identifiers and filter set names. The golden lists below are written
 * out by hand, so a changed character, entry or order in the headers fails here. For messages and
 * clipboard formats each test also registers the golden text again and expects the number that the
 * declared constant already holds. A second source file supplies its own view of the same
 * constants, and both views must agree for a message sent by one to be understood by the other.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DeclaredConstants.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ImageFilterSetNames.h"

namespace {

// The message names in use, in the order the viewer first registers them.
const std::vector<std::wstring> kGoldenMessages = {
    L"WMU_SPLINEDATA_CHANGED_MSG_29EF881F_CE13_41ea_9290_CB9255C67D37",
    L"WMU_UPDATE_FOV_2B0DC01B_0990_446b_BBF5_DF9DAB7BC582",
    L"WMU_UPDATE_SERIES_BE3C64D7_D779_4bc7_BAD5_EA2FB35F0F5D",
    L"WMU_UPDATE_VX_POS_C9B4C9F4_55B7_4fb6_A6CD_0015DA1E7CAE",
    L"WMU_ROTATE_SLICE_97A0D7B9_D54A_43EF_899F_2B83765E7AC1",
    L"WMU_RENDER_FINAL_IMAGE_9BE0FC72_CCA8_433f_91B4_8FAA890298EA",
    L"WMU_NOTIFY_IMAGE_ADDED_1F76267B_B394_432a_98DC_3133BB60F56F",
    L"WMU_UPDATE_POI_10501BFB_5949_41f5_AD3E_9983D4166458",
    L"WMU_DODRAGNDROP_41F55516_7964_4b95_94DA_83C7245FBC77",
    L"WMU_SHOW_CONTEXT_MENU_F14BDBDF_A549_466f_A701_0445870123A0",
    L"WMU_PROGRESS_460C1340_C540_44c9_A44D_918BB6F3C519",
    L"WMU_UPDATE_VX_DEPTH_76656297_4066_4f0b_A6F7_EAE5F97B1B82",
    L"WMU_IMAGE_SNAPSHOT_43A79778_7699_4dbc_9BE4_3419BE06C225",
    L"WMU_DICOM_SNAPSHOT_A94BD302_390E_4767_8DBA_53A566DB0320",
    L"WMU_PRINT_SNAPSHOT_C064A74F_AF16_418a_B47A_33F0CCD47309",
    L"WMU_UPDATE_7DCD8250_24A0_4f7a_BA91_FE38918735E2",
    L"WMU_CREATE_SERIES_B55BD585_096B_4451_ABEE_DC4727B8471B",
    L"WMU_UPDATE_ZOOM_LEVEL_4E5024DC_BCCB_4a83_9652_1011C80147C1",
    L"WMU_UPDATE_ANGLE_103C328D_4FA4_4b99_B1AB_6B1146E9FAB9",
    L"WMU_OPEN_PARTIAL_SLICE_CUBE_78EA5834_C215_4fd8_B4BD_22760A4E3E81",
    L"WMU_CLOSE_PARTIAL_SLICE_CUBE_763FBD4A_3CD3_4d8f_AA76_E8572F8B747C",
    L"WMU_ADVANCED_MOUSE_EVENT_BCAD8493_0943_4512_820A_9AB35E4472D5",
    L"WMU_SETACTIVEWINDOW_D8D6441C_0ABE_41f2_B3B8_40519E921B9A",
    L"WMU_NOTIFY_MEASUREMENTWND_CLOSED_5104A326_22E7_482b_AEFF_5954A1205693",
    L"WMU_NOTIFY_TEXTBOX_KILLFOCUS_858940DF_B9B2_417c_B88D_B617BCA39DC6",
    L"WMU_ADJUST_TRACKER_BY_MOUSE_WHEEL_8C708B86_D8C4_4583_9B22_ECFA4E61528F",
    L"WMU_UPDATE_TOOLTIP_TEXT_AE46703F_CF28_48ad_8DA1_8E18CEA2BB81",
    L"WMU_NOTIFY_SELECTED_8747D195_47CA_4b83_BE3C_2ED1D32B010B",
    L"WMU_QUERY_VIEW_STATE_4AAEE07F_D3C3_4181_8E4D_BD48245C0288",
    L"WMU_FILTER_IMAGE_732023C3_A97E_43c7_BCED_FBAA5FC586BC",
    L"WMU_SELECT_XSECTION_802A0B8D_35B6_4f19_A79E_C851753F8EFA",
    L"WMU_ENABLE_IMAGE_CREATION_193EF02C_05CC-47ea_8F4F_13377E58CE26",
    L"WMU_UPDATE_CROSSSECTIONS_MSG_E3EB0269_C66B_4f96_8CC5_74709A4DF284",
    L"WMU_QUERY_IS_PARTIAL_SLICE_651AFE6E_72AA_4cc1_A26C_4114983E3892",
    L"WMU_SHOW_PANEL_9DB6848B_6DA5_475c_9A87_8CEB1AC5818A",
    L"WMU_UPDATE_HISTOGRAM_150FCC95_3267_4483_9B2C_BF0C542819CC",
    L"WMU_UPDATE_GALLERY_A54B743A_920D_4de6_9DB3-8E9D6B4C3498",
    L"WMU_ADJUST_TRACKER_E51AD6B5_9DD2_49f7_82FC_8D19395EB80E",
    L"WMU_MOUSE_MOVE_TRACKER_EA722373_EDE3_4bf5_87EE_F26A6277AF99",
    L"WMU_UPDATE_CONTROLS_2FF924E3_1A42_4b50_B947_194F91B281B7",
    L"WMU_UPDATE_SCROLLINFO_2AE1DEC5_46F7_4176_BB47_C5E31A39D6CF",
    L"WMU_SET_WINDOWPOS_762ADCF1_82DC_4faf_A92D_BE0A50C4A55F",
    L"WMU_IDENTIFY_VARNEL_F2B1A927_BE93_4395_B799_E85C48B4F0AD",
    L"WMU_KWELEVENT_RECEIVED_F7411DD0_4952_417c_943B_CD7F45DCE0E3",
    L"WMU_KWEL_WATCH_THREAD_END_6F5146C6-3E8D-4993-9E06-0FA768305E45",
    L"WMU_SHOW_WINDOW_EX_86160ACA_3A7A_407f_8776_7A768295BFEE",
    L"WMU_ENABLE_FEATURES_95BD6AE6_048E_43e9_B07B_825737690B31",
    L"WMU_IDENTIFY_Sellan_31D9D733_F243_4b35_B894_CEF0042244E3",
    L"WMU_NOTIFY_CAPTURE_758A3987_DB0C_479b_90A6_6C28B2EB7499",
    L"WMU_CHANGE_XSEC_DIMENSIONS_BE2493C4_17EC_4f6b_A1FF_5947CB560431",
    L"WMU_UPDATE_MIDSAGITTAL_E083C739_AEB3_49d0_A290_2DCB728768B7",
    L"WMU_DO_DRAGANDDROP_3EA77CFB_8AF3_45a8_B481_FB3339D05DBF",
};

// Registered names of data exchange formats. The text is the whole contract, since the number
// behind it is handed out at run time.
const std::vector<std::wstring> kGoldenClipboardFormats = {
    L"ZRKDATA_901FD8F8_BACC_458e_AD93_C8EC2AE85DB3",
    L"QVCVarnel_Patient_Token_CC343AD6_6565_4d99_886C_E71BAA05F1B8",
};

// Keys compared as exact text, with the mix of underscore and hyphens as it stands. The order
// matches the list built in the last test.
const std::vector<std::wstring> kGoldenCurveIds = {
    L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2",
    L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598",
    L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6",
};

// Position matters here too: the test lists the constants in this order, so two swapped values
// would fail even though the set of names stayed the same.
const std::vector<std::wstring> kGoldenFilterSetNames = {
      L"XYZImageFilters",
      L"PanoramaImageFilters",
      L"CrossSectionImageFilters",
      L"TMJ1PanoramaImageFilters",
      L"TMJ1CrossSectionImageFilters",
      L"TMJ2PanoramaImageFilters",
      L"TMJ2CrossSectionImageFilters",
      L"RavoMIPSImageFilters",
      L"RavoRaySumImageFilters",
};

}  // namespace

// Walks the declared list and the golden list side by side, so a missing, added, renamed or moved
// message shows up. The comparison is exact and covers letter case and the few hyphens that stand
// among the underscores.
TEST(SharedConstants, MessageNamesAreTheGoldenListInOrder) {
  const DeclaredIds declared = DeclaredMessages();
  // The sizes must agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(declared.size(), kGoldenMessages.size());
  std::set<UINT> distinct;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    EXPECT_EQ(declared[i].first, kGoldenMessages[i]) << i;
    // Registered messages lie in 0xC000 to 0xFFFF, while a failed registration gives 0, so this
    // also catches a constant that was never registered.
    EXPECT_GE(declared[i].second, 0xC000u) << i;
    // Registering a known text again returns its existing number, which ties the constant to this
    // text and not merely to the right range.
    EXPECT_EQ(declared[i].second, RegisterWindowMessageW(kGoldenMessages[i].c_str())) << i;
    distinct.insert(declared[i].second);
  }
  // Two names that shared a number would shrink the set. The literal 52 also guards the length of
  // the golden list itself, which must be changed together with it.
  EXPECT_EQ(distinct.size(), 52u);
}

// Compares whole lists, names with numbers and in order, as seen from two separately compiled
// files.
TEST(SharedConstants, TwoFilesHoldEqualNumbers) {
  EXPECT_EQ(MessagesOfOtherFile(), DeclaredMessages());
  EXPECT_EQ(ClipboardFormatsOfOtherFile(), DeclaredClipboardFormats());
}

// Plays the sender and the receiver: the table is filled with the numbers of the other file and
// searched with the constant of this one.
TEST(SharedConstants, AMessageReachesTheHandlerRegisteredThroughAnotherCopy) {
  // A handler table filled with the other file's numbers, as a message map would be.
  std::map<UINT, std::wstring> handlers;
  for (const auto& [name, id] : MessagesOfOtherFile()) handlers[id] = name;
  auto it = handlers.find(WMU_UPDATE_POI);
  // Stops here when nothing is found, because the next line dereferences the iterator.
  ASSERT_NE(it, handlers.end());
  EXPECT_EQ(it->second, WMU_UPDATE_POI_TEXT);
  // The same name with a hyphen for one underscore of its GUID is another message.
  const UINT other = RegisterWindowMessageW(L"WMU_UPDATE_POI_10501BFB-5949_41f5_AD3E_9983D4166458");
  // Zero would mean that registration failed, and the count of 0 below would then prove nothing.
  EXPECT_NE(other, 0u);
  EXPECT_EQ(handlers.count(other), 0u);
}

// Checks text and number as for the messages, then follows each format from number to MIME type
// and back, which must end at the same number.
TEST(SharedConstants, ClipboardFormatsAreTheGoldenListAndTravelAsMimeTypes) {
  const DeclaredIds declared = DeclaredClipboardFormats();
  ASSERT_EQ(declared.size(), kGoldenClipboardFormats.size());
  for (std::size_t i = 0; i < declared.size(); ++i) {
    EXPECT_EQ(declared[i].first, kGoldenClipboardFormats[i]);
    EXPECT_EQ(declared[i].second, RegisterClipboardFormatW(kGoldenClipboardFormats[i].c_str()));
    const std::string mime = plat::ui::ClipboardFormatMimeType(declared[i].second);
    EXPECT_EQ(plat::ui::ClipboardFormatFromMimeType(mime), declared[i].second) << mime;
  }
}

// These constants are plain texts without a registered number, so comparing the lists is the whole
// check.
TEST(SharedConstants, CurveIdentifiersAndFilterSetNamesAreTheGoldenLists) {
  // The extra parentheses keep the commas of the braced list from being read as separators of
  // macro arguments.
  EXPECT_EQ((std::vector<std::wstring>{SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID}), kGoldenCurveIds);
  EXPECT_EQ((std::vector<std::wstring>{
                XYZ_IMAGE_FILTERS, PANORAMA_IMAGE_FILTERS, CROSS_SECTION_IMAGE_FILTERS,
                TMJ1_PANORAMA_IMAGE_FILTERS, TMJ1_CROSS_SECTION_IMAGE_FILTERS,
                TMJ2_PANORAMA_IMAGE_FILTERS, TMJ2_CROSS_SECTION_IMAGE_FILTERS,
                RAVO_MIPS_IMAGE_FILTERS, RAVO_RAYSUM_IMAGE_FILTERS}),
            kGoldenFilterSetNames);
}
