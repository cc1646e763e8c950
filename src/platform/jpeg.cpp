// JPEG decoding through libjpeg, with errors returned instead of the library's default exit().
#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace zk {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr ci) {
  auto* em = reinterpret_cast<ErrorManager*>(ci->err);
  (*ci->err->format_message)(ci, em->message);
  std::longjmp(em->jump, 1);
}

// libjpeg warns, and fills in grey, where data is damaged or cut short: keep the first warning.
void onMessage(j_common_ptr ci, int level) {
  auto* em = reinterpret_cast<ErrorManager*>(ci->err);
  if (level < 0 && !em->warning[0]) (*ci->err->format_message)(ci, em->warning);
}

}  // namespace

RgbImage decodeJpeg(const uint8_t* data, size_t size, int maxSide) {
  RgbImage im;
  jpeg_decompress_struct ci;
  ErrorManager em;
  ci.err = jpeg_std_error(&em.pub);
  em.pub.error_exit = onError;
  em.pub.emit_message = onMessage;
  em.message[0] = em.warning[0] = 0;
  // Nothing with a destructor is created between setjmp and the last libjpeg call but im,
  // which lives outside and stays valid.
  if (setjmp(em.jump)) {
    jpeg_destroy_decompress(&ci);
    throw std::runtime_error(std::string("JPEG: ") + em.message);
  }
  jpeg_create_decompress(&ci);
  if (size == 0) {
    jpeg_destroy_decompress(&ci);
    throw std::runtime_error("JPEG: empty file");
  }
  jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
  jpeg_read_header(&ci, TRUE);
  if (ci.image_width == 0 || ci.image_height == 0 || ci.image_width > unsigned(maxSide) || ci.image_height > unsigned(maxSide)) {
    jpeg_destroy_decompress(&ci);
    throw std::runtime_error("JPEG: image of " + std::to_string(ci.image_width) + " x " +
                             std::to_string(ci.image_height) + " pixels is out of bounds");
  }
  ci.out_color_space = JCS_RGB;
  jpeg_start_decompress(&ci);
  im.width = int(ci.output_width);
  im.height = int(ci.output_height);
  im.px.resize(size_t(im.width) * size_t(im.height) * 3);
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = im.px.data() + size_t(ci.output_scanline) * size_t(im.width) * 3;
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  if (em.warning[0]) throw std::runtime_error(std::string("JPEG: ") + em.warning);
  return im;
}

}  // namespace zk
