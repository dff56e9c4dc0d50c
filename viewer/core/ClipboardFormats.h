// The main viewer's registered clipboard formats (one copy of each number per including file;
// all copies of one name are equal). On the clipboard they travel as custom MIME types.
#pragma once
#include "platform/ui/core/RegisteredIds.h"

// Data the slice, XYZ, 3D and airway views offer by drag and drop.
static constexpr wchar_t CF_ZRKDATA_TEXT[] = L"ZRKDATA_901FD8F8_BACC_458e_AD93_C8EC2AE85DB3";
static const UINT CF_ZRKDATA = RegisterClipboardFormatW(CF_ZRKDATA_TEXT);

// Patient tokens dropped from the print application.
static constexpr wchar_t CF_PATIENT_TOKEN_TEXT[] =
    L"QVCVarnel_Patient_Token_CC343AD6_6565_4d99_886C_E71BAA05F1B8";
static const UINT CF_PATIENT_TOKEN = RegisterClipboardFormatW(CF_PATIENT_TOKEN_TEXT);
