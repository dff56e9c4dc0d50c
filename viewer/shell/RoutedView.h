// IRoutedImageView: the type by which the main frame knows the image views (the view base of the
// viewer's image layouts derives from it): a visible one is offered the commands the frame routes.
// The frame lies below the views' libraries, so it tests for this type instead of the view base.
#pragma once

class IRoutedImageView {
 public:
  virtual ~IRoutedImageView() = default;
};
