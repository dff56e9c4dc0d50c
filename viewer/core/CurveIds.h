// Fixed identifiers of the three arch curves of the curve collection.
#pragma once

// The dental-arch curve of the main panorama and cross-section views.
static constexpr wchar_t SLNR_CURVE_ID[] = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
// The curves of the first and the second temporomandibular-joint view sets.
static constexpr wchar_t TMJ1_CURVE_ID[] = L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598";
static constexpr wchar_t TMJ2_CURVE_ID[] = L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6";
