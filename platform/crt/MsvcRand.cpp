#include "platform/crt/MsvcRand.h"

namespace plat {

int MsvcRand::rand() {
  m_state = m_state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int>((m_state >> 16) & 0x7FFFu);
}

}  // namespace plat
