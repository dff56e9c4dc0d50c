// Two-pass connected-component labelling of a binary 3D mask (face connectivity). On entry every
// voxel is 0 (background) or 1 (foreground); on exit the regions are numbered 1..N in the order in
// which a scan in storage order (y, then x, then z fastest) first meets them.
// With more than one thread, slabs of y planes are labelled at once and joined across their faces;
// the labels are the serial scan's for every thread count. Where the serial scan would have to
// compact its table (provisional labels near the maximum) the serial scan runs instead.
//
//   CLabeling3D<unsigned short> labeling(&mask, 65535);
//   labeling.pa3dtuiField = &mask;
//   unsigned n = labeling.Do(&mask);   // N + 1 after a successful run (background included)
#pragma once
#include <set>

#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array3D.h"

template <class T>
class CLabelingBase {
 public:
  // pabdtuiField: storage of the field to label (kept, not owned); tuiLabelMax: the largest label
  // the scan may hand out.
  CLabelingBase(CArrayBase<T>* pabdtuiField, T tuiLabelMax);
  virtual ~CLabelingBase() = default;
  CLabelingBase(const CLabelingBase&) = delete;
  CLabelingBase& operator=(const CLabelingBase&) = delete;

  // The scan and joins, filling rsettuiLabels; false when the labels ran out.
  virtual bool LabelingCore(std::set<T>& rsettuiLabels) = 0;
  // Runs the labelling with the field's outside value set to the background, and returns the size
  // of the label set afterwards. A label maximum of 0 does nothing and returns 0.
  virtual unsigned Do(CArrayBase<T>* pabdtuiField);

  // Joining step: resolves the equivalence table, writes each component's final label into the
  // field and numbers the labels 0..n-1 (background 0). Returns n; never fails.
  T JoinLabels(CArrayBase<T>& field, std::set<T>& labels);
  // Records that labels a and b belong together (the larger one's chain ends at the smaller).
  void MergeLabels(T a, T b);
  // Points every table entry in use directly at its root.
  void SimplifyMap();
  // Replaces every label of the field by its table entry and rebuilds the set from the table.
  void ApplyLabelMap(CArrayBase<T>& field, std::set<T>& labels);
  // Numbers the set's labels consecutively in ascending order; returns the count.
  T Relabel(CArrayBase<T>& field, std::set<T>& labels);

  T m_tuiBackground{};            // never changed
  T m_tuiLabelMax;
  CArrayBase<T>* m_pabdtuiField;  // not owned
  CArray1D<T> m_a1dtuiLabelTable;  // 0..m_tuiLabelMax: label -> joined label (itself for a root)
  std::set<T> m_settuiLabels;
  bool m_bSucceeded = false;
  int m_iLogChannel = -1;  // -1 writes nothing
};

template <class T>
class CLabeling3D : public CLabelingBase<T> {
 public:
  using CLabelingBase<T>::CLabelingBase;
  ~CLabeling3D() override = default;

  bool LabelingCore(std::set<T>& rsettuiLabels) override;

  CArray3D<T>* pa3dtuiField = nullptr;  // the array whose storage the base holds; not owned
  int m_iThreadCount = 0;               // threads of the slab pass; 0: OpenMP's default

 private:
  // The slab pass; false, the field as it came, when the serial scan must run instead.
  bool LabelSlabs(std::set<T>& rsettuiLabels, int iThreads);
};

extern template class CLabelingBase<unsigned short>;
extern template class CLabeling3D<unsigned short>;
