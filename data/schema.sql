-- Back-office tables read by the correction tool, in SQLite's dialect.
-- Names, types and indexes follow the SQL Server database the tool works on.
-- Date-times are stored as ISO 8601 text: YYYY-MM-DDTHH:MM:SS[.mmm].

CREATE TABLE Empresa (
    IDEmpresa INTEGER PRIMARY KEY,
    Nome VARCHAR(60)
);

CREATE TABLE [Modelo - Notas Fiscais] (
    Código INTEGER PRIMARY KEY,
    Descrição VARCHAR(60),
    Modelo VARCHAR(2),
    Serie VARCHAR(3)
);

CREATE TABLE NotasFiscais_Movimentos (
    Codigo INTEGER PRIMARY KEY,
    Codigo_Modelo INTEGER,
    Numero_Nota_Fiscal INTEGER,
    DataHora_Movimento DATETIME,
    ValorTotalDaNota MONEY
);
CREATE INDEX IX_NotasFiscais_Movimentos_DataHora ON NotasFiscais_Movimentos (DataHora_Movimento);
CREATE INDEX IX_NotasFiscais_Movimentos_Modelo_Numero ON NotasFiscais_Movimentos (Codigo_Modelo, Numero_Nota_Fiscal);

CREATE TABLE NotasFiscais_Itens (
    Codigo INTEGER PRIMARY KEY,
    Codigo_NF INTEGER,
    Codigo_Venda INTEGER,
    Descrição VARCHAR(120),
    Valor MONEY
);
CREATE INDEX IX_NotasFiscais_Itens_Codigo_NF ON NotasFiscais_Itens (Codigo_NF);
CREATE INDEX IX_NotasFiscais_Itens_Codigo_Venda ON NotasFiscais_Itens (Codigo_Venda);

CREATE TABLE T008_Nfe_Solicitacoes (
    T008_ID INTEGER PRIMARY KEY,
    T008_IDNF INTEGER,
    T008_Tipo INTEGER,
    T008_DataHora DATETIME
);
CREATE INDEX IX_T008_Nfe_Solicitacoes_IDNF ON T008_Nfe_Solicitacoes (T008_IDNF);
CREATE INDEX IX_T008_Nfe_Solicitacoes_Tipo ON T008_Nfe_Solicitacoes (T008_Tipo);

CREATE TABLE T009_Nfe_Retornos (
    T009_ID INTEGER PRIMARY KEY,
    T009_IDNF INTEGER,
    T009_ChaveAcesso VARCHAR(44),
    T009_XML_Zip BLOB
);
CREATE INDEX IX_T009_Nfe_Retornos_IDNF ON T009_Nfe_Retornos (T009_IDNF);

CREATE TABLE T011_ImagemDosMeiosDePagtoUtilizados (
    T011_ID INTEGER PRIMARY KEY,
    IDCaixa INTEGER,
    IDECF INTEGER,
    IDVenda INTEGER,
    T011_CCF INTEGER,
    T011_COO INTEGER,
    T011_DataHoraMovimento DATETIME,
    T011_FormaDePagto VARCHAR(30),
    T011_GNF INTEGER,
    T011_Historico VARCHAR(120),
    T011_IsEstornado BIT,
    T011_Percentual DECIMAL(9,4),
    T011_Valor MONEY
);
CREATE INDEX IX_T011_IDVenda_FormaDePagto ON T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto);

CREATE TABLE [Movimentações em Vendas] (
    Código INTEGER PRIMARY KEY,
    Código_Venda INTEGER,
    Funcionário INTEGER,
    Data DATETIME,
    Valor MONEY
);
CREATE INDEX [IX_Movimentações em Vendas_Código_Venda] ON [Movimentações em Vendas] (Código_Venda);

CREATE TABLE [Cartões de Crédito] (
    Código INTEGER PRIMARY KEY,
    Descrição VARCHAR(50),
    Plano_Conta VARCHAR(20)
);
CREATE INDEX [IX_Cartões de Crédito_Descrição] ON [Cartões de Crédito] (Descrição COLLATE SQL_Latin1_General_CP1253_CI_AI);

CREATE TABLE [Movimentações em Cartões de Crédito] (
    Código INTEGER PRIMARY KEY,
    Cartão INTEGER,
    Código_Venda INTEGER,
    Data_Compensado DATETIME,
    Data_Factory DATETIME,
    Data_Movimento DATETIME,
    Data_Vencimento DATETIME,
    Dias_Factory INTEGER,
    Factory VARCHAR(60),
    Número_Cupom_Fiscal INTEGER,
    Plano_Conta VARCHAR(20),
    Origem VARCHAR(20),
    Remessa INTEGER,
    Valor MONEY,
    Valor_Juros_Factory MONEY,
    Valor_Líquido_Factory MONEY,
    IsSelecionar BIT,
    Conta_Corrente INTEGER,
    Plano_Conta_Juros VARCHAR(20),
    T006_ID INTEGER,
    Placa VARCHAR(10),
    KM INTEGER,
    Motorista VARCHAR(60),
    Media DECIMAL(9,2),
    Carro VARCHAR(60),
    Peso DECIMAL(9,2),
    IsParcela BIT,
    IDGestao INTEGER,
    CodigoNSU VARCHAR(20),
    CodigoAUT VARCHAR(20),
    NumParcela INTEGER,
    IDFuncionario INTEGER,
    IsPDVChecked BIT,
    TaxaAplicada DECIMAL(9,4),
    TaxaAdiantamento DECIMAL(9,4),
    DataConciliacao DATETIME,
    IDCaixa INTEGER
);
CREATE INDEX [IX_Movimentações em Cartões de Crédito_Código_Venda] ON [Movimentações em Cartões de Crédito] (Código_Venda);
