#pragma once
// What the composer's tests share: a private temporary folder that is also the runtime home,
// files and pictures to attach, and a recorder of what the intake posts to the main thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/composer/pending_attachment_builder.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::testing {

namespace fs = std::filesystem;

// A fresh 0700 folder, made the application's runtime home for the test's lifetime.
// Sets an environment variable for its lifetime, then puts the old value (or none) back.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (fs::temp_directory_path() / "composer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
    variable_ = prefix() + "_RUNTIME_HOME";
    if (const char* old = std::getenv(variable_.c_str())) old_ = old;
    ::setenv(variable_.c_str(), (path_ / "runtime").c_str(), 1);
  }
  ~TemporaryHome() {
    if (old_) {
      ::setenv(variable_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(variable_.c_str());
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }
  fs::path runtime() const { return path_ / "runtime"; }

  fs::path write(const std::string& name, const std::string& contents) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }
  fs::path write(const std::string& name, const platform::Bytes& bytes) const {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }

 private:
  static std::string prefix() {
    std::string name = platform::applicationName();
    for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
    return name;
  }

  fs::path path_;
  std::string variable_;
  std::optional<std::string> old_;
};

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline platform::Bytes encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  EXPECT_TRUE(writer.write(image)) << format;
  return platform::Bytes(data.begin(), data.end());
}

// A smooth picture (a gradient compresses like a photo of a wall, not like noise).
inline QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(x * 255 / width, y * 255 / height, 128);
  }
  return image;
}

// A JPEG stored 80 wide and 40 high, red on the left and blue on the right, whose EXIF
// orientation 6 says "turn right to view": upright it is 40 × 80, red on top.
inline platform::Bytes exifRotatedJpeg() {
  QImage stored(80, 40, QImage::Format_RGB32);
  stored.fill(Qt::blue);
  QPainter(&stored).fillRect(0, 0, 40, 40, Qt::red);
  auto jpeg = encoded(stored, "jpeg", 95);
  const platform::Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                             'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian TIFF, IFD at 8
                             0x00, 0x01,                                      // one entry
                             0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,  // orientation 6
                             0x00, 0x00, 0x00, 0x00};                         // no next IFD
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

inline QImage decode(const platform::Bytes& bytes) {
  return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// What the intake posted to the main thread, in order: "add:<file name or WxH>", "toast:<text>".
class Events {
 public:
  PendingAttachmentBuilder::Add add() {
    return [this](model::PendingAttachment attachment) {
      std::lock_guard lock(mutex_);
      if (const auto* image = std::get_if<model::pending_attachment::Image>(&attachment)) {
        lines_.push_back("add:" + std::to_string(image->widthPx) + "x" + std::to_string(image->heightPx));
      } else {
        lines_.push_back("add:" + std::get<model::pending_attachment::Document>(attachment).fileName);
      }
      attachments_.push_back(std::move(attachment));
    };
  }
  AttachmentToast toast() {
    return [this](const std::string& message) {
      std::lock_guard lock(mutex_);
      lines_.push_back("toast:" + message);
    };
  }
  // Runs what was posted to the main thread so far.
  std::vector<std::string> lines() {
    std::atomic<bool> reached{false};
    platform::Dispatchers::main()->dispatch([&] { reached = true; });
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return reached.load(); }));
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<model::PendingAttachment> attachments() {
    lines();
    std::lock_guard lock(mutex_);
    return attachments_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<model::PendingAttachment> attachments_;
};

}  // namespace vorla::app::testing
