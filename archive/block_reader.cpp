// Reading a piece's samples from its blocks.
#include <algorithm>

#include "archive/connection.h"
#include "archive/sample_blocks.h"

namespace archive {

CBlockReader::CBlockReader(Connection& a)
    : m_archive(a),
      m_select(a.db,
               "SELECT t, count, width, data FROM samples WHERE piece_id = ?1 AND t BETWEEN ?2 AND ?3 ORDER BY t") {}

void CBlockReader::Start(const Piece& piece, Instant first, Instant last) {
  m_piece = piece;
  m_due = first;
  m_last = last;
  m_select.reset();
  m_select.bind(1, static_cast<std::int64_t>(piece.id));
  // The block holding first may start up to a block's length before it.
  m_select.bind(2, static_cast<std::int64_t>(first - kPeriodSeconds * (kBlockSamples - 1)));
  m_select.bind(3, static_cast<std::int64_t>(last));
}

bool CBlockReader::Next(std::vector<Values>& out, Instant& at) {
  out.clear();
  while (m_due <= m_last) {
    if (!m_select.executeStep()) Damaged();  // samples missing
    const Instant t = m_select.getColumn(0).getInt64();
    const std::int64_t count = m_select.getColumn(1).getInt64();
    const int width = m_select.getColumn(2).getInt();
    const SQLite::Column data = m_select.getColumn(3);
    const Instant offset = t - m_piece.first;
    const std::int64_t index = offset / kPeriodSeconds;
    // A block starts at a multiple of the block length within its piece, and holds a
    // full block, or the piece's rest.
    if (offset < 0 || offset % (kPeriodSeconds * kBlockSamples) != 0 ||
        count != std::min<std::int64_t>(kBlockSamples, static_cast<std::int64_t>(m_piece.count) - index))
      Damaged();
    const Instant blockLast = t + kPeriodSeconds * (count - 1);
    if (blockLast < m_due) continue;  // before the range
    if (t > m_due) Damaged();         // a block missing
    m_block.clear();
    if (!DecodeBlock(width, data.getBlob(), static_cast<std::size_t>(data.getBytes()),
                     static_cast<std::uint32_t>(count), m_block))
      Damaged();
    const std::size_t from = static_cast<std::size_t>((m_due - t) / kPeriodSeconds);
    const std::size_t to = static_cast<std::size_t>((std::min(blockLast, m_last) - t) / kPeriodSeconds) + 1;
    out.assign(m_block.begin() + static_cast<std::ptrdiff_t>(from), m_block.begin() + static_cast<std::ptrdiff_t>(to));
    at = m_due;
    m_due = t + kPeriodSeconds * static_cast<Instant>(to);
    return true;
  }
  return false;
}

void CBlockReader::Damaged() const {
  throw CArchiveError(CArchiveError::Kind::kDamaged, m_archive.path + ": it is damaged: the samples of piece " +
                                                         std::to_string(m_piece.id) +
                                                         " are not those its record says; run the archive's check");
}

void ReadPieceSamples(CBlockReader& reader, const Piece& piece, Instant first, Instant last, std::vector<Values>& out) {
  reader.Start(piece, first, last);
  std::vector<Values> block;
  Instant at = 0;
  while (reader.Next(block, at)) out.insert(out.end(), block.begin(), block.end());
}

}  // namespace archive
