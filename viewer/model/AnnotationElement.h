// The ANNOTATION element: the XML form in which an annotation of the line family (the length line
// and its subclasses) is stored in the viewing state. The shapes' GetXML, SetFromXML and
// SetFromPlaneXML are thin calls of these functions with their vertex list.
//   Writing: attributes value (GetTypeName), uid, version; children POINTS (one Vector per vertex),
//   TextBox (the label anchor), bVisible, bLocked, szComments, dtDate ("%Y.%m.%d.%H.%M.%S"),
//   crLine, iLineThickness, crPoints, LOGFONT (height in points), v3DdPlaneNormal, v3DdPlanePoint,
//   strVolumeState (the state element as its child), strMetaData, bShowTextOutline, bShowText.
//   Reading: each child is looked for after the last one found, so children out of that order are
//   not seen; a missing child leaves its value alone, except dtDate (the date becomes invalid, its
//   value stays) and the version attribute (1). The element directly after crPoints is read as the
//   LOGFONT element whatever its name, so a foreign element there is consumed and leaves the font
//   alone. A date needs six numbers "%d.%d.%d.%d.%d.%d" that convert to a date and back unchanged;
//   anything else reads as an invalid date. Booleans are TRUE for "TRUE" in any case; integers
//   read as the C library's _wtoi does (leading number, else 0). With a version above 1 the font
//   height is turned from points back into pixels.
//   The readers add the vertices through the given callback (the shape's AddPoint, which keeps only
//   as many as the shape takes); closing the shape and recomputing its label is left to the caller.
//   UI thread only (the screen resolution comes from the system metrics unless given).
#pragma once

class CXmlDocument;
#include <functional>
#include <string>
#include <vector>

#include "viewer/model/AnnotationBase.h"

class C3DSlicePlane;

using AnnotationPointSink = std::function<void(const C3DVectorD&)>;

// iLogPixelsY <= 0: the screen's vertical resolution.
std::wstring WriteAnnotationElement(const CAnnotationBase& object, const std::vector<C3DVectorD>& vertices,
                                    int iLogPixelsY = -1);

// Reads the first ANNOTATION element of the text into the object.
void ReadAnnotationElement(CAnnotationBase& object, const std::wstring& text, const AnnotationPointSink& addPoint,
                           int iLogPixelsY = -1);

// The plane form: vertices are plane positions with the y axis reversed, mapped into the volume
// through the plane; the text box is a plane position (y kept); then strMetaData,
// bShowTextOutline and bShowText. Nothing else is read.
void ReadAnnotationPlaneElement(CAnnotationBase& object, const std::wstring& text, const C3DSlicePlane& plane,
                                const AnnotationPointSink& addPoint);

// The element's text forms, shared with the other annotation readers.
int ParseElementInt(const std::wstring& text);            // _wtoi
BOOL ParseElementBool(const std::wstring& text);          // "TRUE" in any case
// Sets the date from six numbers that convert and convert back unchanged; otherwise the date is
// marked invalid and keeps its value.
void ParseElementDate(const std::wstring& text, COleDateTime& date);
const wchar_t* ElementBoolText(BOOL b);  // "TRUE" or "FALSE"
// The text of the named element after the current one of the current level; false when there is
// none.
bool FindElementText(CXmlDocument& doc, const wchar_t* name, std::wstring& text);
// Finds the ANNOTATION element, takes its uid (when present) and version (1 when absent) and enters
// it; false when there is none.
bool EnterAnnotationElement(CXmlDocument& doc, std::wstring& uid, int& version);
// Adds the object's ANNOTATION element (class name, uid, version) and enters it.
void BeginAnnotationElement(CXmlDocument& doc, const C3DObjectBase& object);
// The same two for an element of another name (OBJECT_3D).
bool EnterObjectElement(CXmlDocument& doc, const wchar_t* name, std::wstring& uid, int& version);
void BeginObjectElement(CXmlDocument& doc, const wchar_t* name, const C3DObjectBase& object);
// bVisible, bLocked, szComments and dtDate, in that order; a missing date reads as invalid.
void WriteElementState(CXmlDocument& doc, const C3DObjectBase& object);
void ReadElementState(CXmlDocument& doc, C3DObjectBase& object);
