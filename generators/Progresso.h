#pragma once

#include <QtGlobal>

#include <atomic>

// How far a generation has come: the rows of its first query examined so far,
// out of how many that query returned. Written by the generator's thread and
// read by the window's, which polls it; plain stores, no signal per row.
class Progresso
{
public:
    static constexpr qsizetype Desconhecido = -1;

    // The first query returned `total` rows; none examined yet.
    void Iniciar(qsizetype total)
    {
        m_examinadas.store(0, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
    }
    void Examinadas(qsizetype linhas) { m_examinadas.store(linhas, std::memory_order_relaxed); }

    // Desconhecido until the first query has answered.
    qsizetype Total() const { return m_total.load(std::memory_order_relaxed); }
    qsizetype Examinadas() const { return m_examinadas.load(std::memory_order_relaxed); }

private:
    std::atomic<qsizetype> m_total = Desconhecido;
    std::atomic<qsizetype> m_examinadas = 0;
};
