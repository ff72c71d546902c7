#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

// How far a generation has come: the rows of its first query examined so far,
// out of how many that query returned. A row counts as examined once the
// first query it asks for has answered, so the count moves with each result
// set of a batch, not once per batch. Written by the generation's thread;
// `aoAvancar`, when set, is called there after every change.
class Progresso
{
public:
    static constexpr qsizetype Desconhecido = -1;

    explicit Progresso(std::function<void()> aoAvancar = {})
        : m_aoAvancar(std::move(aoAvancar))
    {
    }

    // The first query returned `total` rows; none examined yet.
    void Iniciar(qsizetype total)
    {
        m_examinadas.store(0, std::memory_order_relaxed);
        m_inicioBloco = 0;
        m_total.store(total, std::memory_order_relaxed);
        Avisar();
    }
    // A block of rows starts after the `anteriores` already examined.
    void IniciarBloco(qsizetype anteriores) { m_inicioBloco = anteriores; }
    // The first `linhas` rows of the current block have their answer.
    void RespondidasNoBloco(qsizetype linhas) { Examinadas(m_inicioBloco + linhas); }
    // Never goes back: a later query of a block counts nothing again.
    void Examinadas(qsizetype linhas)
    {
        if (linhas <= m_examinadas.load(std::memory_order_relaxed))
            return;
        m_examinadas.store(linhas, std::memory_order_relaxed);
        Avisar();
    }

    // Desconhecido until the first query has answered.
    qsizetype Total() const { return m_total.load(std::memory_order_relaxed); }
    qsizetype Examinadas() const { return m_examinadas.load(std::memory_order_relaxed); }

private:
    void Avisar()
    {
        if (m_aoAvancar)
            m_aoAvancar();
    }

    std::function<void()> m_aoAvancar;
    std::atomic<qsizetype> m_total = Desconhecido;
    std::atomic<qsizetype> m_examinadas = 0;
    qsizetype m_inicioBloco = 0; // the generation's thread only
};
